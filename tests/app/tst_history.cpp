// The main window's history: what each past clean's lines say, the list
// newest first from a history file with a torn last line, the label reached
// by keyboard and named for a screen reader, and a history that cannot be
// read.

#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

#include "history.h"
#include "historydialog.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "programfolder.h"
#include "statusstyles.h"
#include "testsystem.h"

Q_DECLARE_METATYPE(History::Entry)

namespace {

History::Entry cleaned(const std::string &when, const std::string &how)
{
    History::Entry entry;
    entry.when = when;
    entry.how = how;
    return entry;
}

History::Entry withAccount(History::Entry entry, const std::string &id, const Tally &pictures,
                           const Tally &videos)
{
    CleanLedger::Account account {id, {}};
    account.categories[Estimate::Pictures] = pictures;
    account.categories[Estimate::Videos] = videos;
    entry.moved.push_back(account);
    return entry;
}

CleanLedger::Refusal refusal(const std::string &account, const std::string &reason,
                             std::int64_t leftInPlace)
{
    CleanLedger::Refusal refused;
    refused.account = account;
    refused.reason = reason;
    refused.leftInPlace = leftInPlace;
    return refused;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void linesOfAnEntry_data();
    void linesOfAnEntry();
    void listedNewestFirst_data();
    void listedNewestFirst();
    void noHistoryYet();
    void unreadableHistory();
    void namedForScreenReader();
    void formWithoutHistory();

private:
    std::unique_ptr<MainWindow> openMain();
    QLabel *historyLabel(MainWindow *w) const
    {
        return w->findChild<QLabel *>(QStringLiteral("lab_history"));
    }
    QString historyPath() const { return ProgramFiles::of(m_folder->path()).history(); }
    // The lines of the open dialog: each clean's heading with its lines
    // below it.
    QList<QStringList> listed(MainWindow *w) const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ProgramFolder> m_folder;
};

void TestHistory::initTestCase()
{
    Q_INIT_RESOURCE(icons);
    qRegisterMetaType<History::Entry>();
}

void TestHistory::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    useTestHome(m_home->path());
    m_folder = std::make_unique<ProgramFolder>(ProgramFolder::ConfigFile);
    QVERIFY(m_folder->isValid());
}

void TestHistory::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<HistoryDialog *>(widget))
            delete widget;
    }
    m_folder.reset();
    m_home.reset();
}

std::unique_ptr<MainWindow> TestHistory::openMain()
{
    return std::make_unique<MainWindow>(m_folder->path());
}

QList<QStringList> TestHistory::listed(MainWindow *w) const
{
    QList<QStringList> cleans;
    auto *dialog = w->findChild<HistoryDialog *>();
    if (!dialog)
        return cleans;
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("list_history"));
    if (!list)
        return cleans;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        QStringList lines {item->text(0)};
        for (int j = 0; j < item->childCount(); ++j)
            lines << item->child(j)->text(0);
        cleans << lines;
    }
    return cleans;
}

void TestHistory::linesOfAnEntry_data()
{
    QTest::addColumn<History::Entry>("entry");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("window, two accounts")
        << withAccount(withAccount(cleaned("2026-03-01T08:30:00Z", "window"), "wxid_a",
                                   {3, 1, 3 * 1024 * 1024}, {1, 0, 1024 * 1024}),
                       "wxid_b", {0, 2, 512 * 1024}, {})
        << QStringList {QStringLiteral("2026-03-01 08:30  在窗口中清理：移走7项，4.5 MB"),
                        QStringLiteral("wxid_a：5项，4.0 MB"),
                        QStringLiteral("wxid_b：2项，512.0 KB")};
    History::Entry refused
        = withAccount(cleaned("2026-03-02T23:05:09Z", "console"), "wxid_a", {1, 0, 2048}, {});
    refused.refused = {refusal("wxid_a", "/d/wxid_a/FileStorage/Video/2025-01/x.mp4: in use", 4),
                       refusal("wxid_b", "permission denied", 1)};
    QTest::newRow("console, refusals")
        << refused
        << QStringList {
               QStringLiteral("2026-03-02 23:05  从命令行清理：移走1项，2.0 KB，2处未能移动"),
               QStringLiteral("wxid_a：1项，2.0 KB"),
               QStringLiteral("wxid_a 未能移动（4项留在原处）："
                              "/d/wxid_a/FileStorage/Video/2025-01/x.mp4: in use"),
               QStringLiteral("wxid_b 未能移动（1项留在原处）：permission denied")};
    History::Entry skipped = cleaned("2026-03-03T04:00:00Z", "schedule");
    skipped.note = "not run: the client was running, its files in use";
    QTest::newRow("schedule, skipped")
        << skipped
        << QStringList {QStringLiteral(
               "2026-03-03 04:00  自动清理：没有运行（微信正在运行，它的文件正在使用中）")};
    History::Entry odd = cleaned("yesterday", "cron");
    odd.note = "something else";
    QTest::newRow("unknown words shown as stored")
        << odd << QStringList {QStringLiteral("yesterday  cron：没有运行（something else）")};
}

void TestHistory::linesOfAnEntry()
{
    QFETCH(History::Entry, entry);
    QFETCH(QStringList, lines);
    auto window = openMain();
    QCOMPARE(HistoryDialog::linesFor(entry, *window), lines);
}

void TestHistory::listedNewestFirst_data()
{
    QTest::addColumn<bool>("byMnemonic");
    QTest::newRow("Enter on the focused label") << false;
    QTest::newRow("Alt+H") << true;
}

// The file as a power cut leaves it: three whole entries and half of a
// fourth.  The three are listed, newest first, each with its lines.
void TestHistory::listedNewestFirst()
{
    QFETCH(bool, byMnemonic);
    History::Entry first
        = withAccount(cleaned("2026-01-01T10:00:00Z", "window"), "wxid_a", {2, 0, 2048}, {});
    History::Entry second = cleaned("2026-01-02T10:00:00Z", "schedule");
    second.note = "not run: the client was running, its files in use";
    History::Entry third
        = withAccount(cleaned("2026-01-03T10:00:00Z", "schedule"), "wxid_a", {}, {1, 0, 1024});
    third.refused = {refusal("wxid_a", "in use", 2)};
    for (const History::Entry &entry : {first, second, third})
        History::append(historyPath(), entry);
    {
        QFile file(historyPath());
        QVERIFY(file.open(QIODevice::Append));
        const std::string torn = History::lineFor(first);
        QVERIFY(file.write(torn.data(), qint64(torn.size() / 2)) > 0);
    }

    auto window = openMain();
    QLabel *label = historyLabel(window.get());
    QVERIFY(label);
    QVERIFY(window->isVisible());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    if (byMnemonic) {
        QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    } else {
        label->setFocus(Qt::TabFocusReason);
        QTest::keyClick(label, Qt::Key_Return);
    }
    const QList<QStringList> cleans = listed(window.get());
    QCOMPARE(cleans.size(), 3);
    QCOMPARE(
        cleans[0],
        (QStringList {QStringLiteral("2026-01-03 10:00  自动清理：移走1项，1.0 KB，1处未能移动"),
                      QStringLiteral("wxid_a：1项，1.0 KB"),
                      QStringLiteral("wxid_a 未能移动（2项留在原处）：in use")}));
    QVERIFY2(cleans[1].front().startsWith(QStringLiteral("2026-01-02 10:00  自动清理：没有运行")),
             qPrintable(cleans[1].front()));
    QCOMPARE(cleans[2].front(), QStringLiteral("2026-01-01 10:00  在窗口中清理：移走2项，2.0 KB"));

    // A second press brings the same list forward rather than a second one.
    label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(label, Qt::Key_Space);
    QCOMPARE(window->findChildren<HistoryDialog *>().size(), 1);
}

void TestHistory::noHistoryYet()
{
    QVERIFY(!QFile::exists(historyPath()));
    auto window = openMain();
    QTest::keyClick(historyLabel(window.get()), Qt::Key_Return);
    QCOMPARE(listed(window.get()), (QList<QStringList> {{QStringLiteral("还没有清理过")}}));
}

// A history that is there but cannot be read is said, and no list opens.
void TestHistory::unreadableHistory()
{
    QVERIFY(QDir().mkpath(historyPath()));
    auto window = openMain();
    QTest::keyClick(historyLabel(window.get()), Qt::Key_Return);
    QVERIFY(!window->findChild<HistoryDialog *>());
    auto *info = window->findChild<QLabel *>(QStringLiteral("lab_info"));
    QVERIFY2(info->text().startsWith(QStringLiteral("清理历史读取失败：")),
             qPrintable(info->text()));
    QCOMPARE(info->styleSheet(), warningStyle);
}

void TestHistory::namedForScreenReader()
{
    auto window = openMain();
    QAccessibleInterface *label = QAccessible::queryAccessibleInterface(historyLabel(window.get()));
    QVERIFY(label);
    QCOMPARE(label->role(), QAccessible::Button);
    QCOMPARE(label->text(QAccessible::Name), QStringLiteral("历史"));
    QVERIFY(historyLabel(window.get())->focusPolicy() & Qt::TabFocus);

    QTest::keyClick(historyLabel(window.get()), Qt::Key_Return);
    auto *dialog = window->findChild<HistoryDialog *>();
    QVERIFY(dialog);
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("list_history"));
    QCOMPARE(list->accessibleName(), QStringLiteral("清理历史"));
}

// A form drawn before the history existed still makes a working window.
void TestHistory::formWithoutHistory()
{
    QByteArray form = ProgramFolder::ourForm(QStringLiteral("main.ui"));
    // The label's whole item in its layout.
    const int widget = form.indexOf("<widget class=\"QLabel\" name=\"lab_history\">");
    QVERIFY(widget > 0);
    const int start = form.lastIndexOf("<item>", widget);
    const int end = form.indexOf("</item>", widget) + int(qstrlen("</item>"));
    form.remove(start, end - start);
    QVERIFY(!form.contains("lab_history\""));
    m_folder->writeMainForm(form);
    auto window = openMain();
    QVERIFY(!historyLabel(window.get()));
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    QVERIFY(!window->findChild<HistoryDialog *>());
}

static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
