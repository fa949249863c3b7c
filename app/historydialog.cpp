// The list of past cleans that the main window's history press opens.

#include "historydialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "estimate.h"
#include "window.h"

namespace {

const char *const titleText = QT_TRANSLATE_NOOP("MainWindow", "清理历史");
const char *const emptyText = QT_TRANSLATE_NOOP("MainWindow", "还没有清理过");
const char *const byWindowText = QT_TRANSLATE_NOOP("MainWindow", "在窗口中清理");
const char *const byConsoleText = QT_TRANSLATE_NOOP("MainWindow", "从命令行清理");
const char *const byScheduleText = QT_TRANSLATE_NOOP("MainWindow", "自动清理");
const char *const headingText = QT_TRANSLATE_NOOP("MainWindow", "%1  %2：移走%3项，%4");
const char *const refusedCountText = QT_TRANSLATE_NOOP("MainWindow", "，%1处未能移动");
const char *const accountText = QT_TRANSLATE_NOOP("MainWindow", "%1：%2项，%3");
const char *const refusedText = QT_TRANSLATE_NOOP("MainWindow", "%1 未能移动（%2项留在原处）：%3");
const char *const notRunText = QT_TRANSLATE_NOOP("MainWindow", "%1  %2：没有运行（%3）");
const char *const clientRunningText
    = QT_TRANSLATE_NOOP("MainWindow", "微信正在运行，它的文件正在使用中");

QString how(const std::string &how, const Window &window)
{
    if (how == "window")
        return window.shown(byWindowText);
    if (how == "console")
        return window.shown(byConsoleText);
    if (how == "schedule")
        return window.shown(byScheduleText);
    return QString::fromStdString(how);
}

// The stored UTC time as the user's local time, to the minute; the text as
// stored when it is no time.
QString when(const std::string &stored)
{
    const QString text = QString::fromStdString(stored);
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return text;
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

qint64 items(const Tally &tally)
{
    return tally.files + tally.folders;
}

} // namespace

QStringList HistoryDialog::linesFor(const History::Entry &entry, const Window &window)
{
    QStringList lines;
    if (!entry.note.empty()) {
        // The one note written today; any other is shown as it was stored.
        const QString note = entry.note.rfind("not run: the client was running", 0) == 0
            ? window.shown(clientRunningText)
            : QString::fromStdString(entry.note);
        lines << window.shown(notRunText).arg(when(entry.when), how(entry.how, window), note);
        return lines;
    }
    const Tally total = CleanLedger::total(entry.moved);
    QString heading = window.shown(headingText)
                          .arg(when(entry.when), how(entry.how, window))
                          .arg(items(total))
                          .arg(Estimate::sizeText(total.bytes));
    if (!entry.refused.empty())
        heading += window.shown(refusedCountText).arg(entry.refused.size());
    lines << heading;
    for (const CleanLedger::Account &account : entry.moved) {
        const Tally moved = CleanLedger::total({account});
        lines << window.shown(accountText)
                     .arg(QString::fromStdString(account.id))
                     .arg(items(moved))
                     .arg(Estimate::sizeText(moved.bytes));
    }
    for (const CleanLedger::Refusal &refusal : entry.refused) {
        lines << window.shown(refusedText)
                     .arg(QString::fromStdString(refusal.account))
                     .arg(refusal.leftInPlace)
                     .arg(QString::fromStdString(refusal.reason));
    }
    return lines;
}

HistoryDialog::HistoryDialog(const std::vector<History::Entry> &entries, Window *window)
    : QDialog(window)
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(window->shown(titleText));
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list_history"));
    m_list->setAccessibleName(window->shown(titleText));
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    // A long reason (a whole path) is scrolled to, not cut short.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    layout->addWidget(m_list);

    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const QStringList lines = linesFor(*entry, *window);
        auto *item = new QTreeWidgetItem(m_list, QStringList {lines.front()});
        item->setToolTip(0, lines.front());
        for (int i = 1; i < lines.size(); ++i)
            (new QTreeWidgetItem(item, QStringList {lines[i]}))->setToolTip(0, lines[i]);
    }
    if (entries.empty())
        new QTreeWidgetItem(m_list, QStringList {window->shown(emptyText)});
    m_list->expandAll();
    if (QTreeWidgetItem *newest = m_list->topLevelItem(0))
        m_list->setCurrentItem(newest);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 360);
    m_list->setFocus(Qt::OtherFocusReason);
}
