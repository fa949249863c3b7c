// What the main window says when a clean has ended, the optional label
// lab_details that lists every item the last clean left where it was, and
// the refusal of a clean or an undo while another instance runs one.

#include "mainwindow.h"

#include <cstdio>
#include <optional>

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include "cleanrecord.h"
#include "cleansummary.h"
#include "error.h"
#include "history.h"
#include "programfiles.h"

namespace {

// The last clean that ran, as the history keeps it: the console reads the
// same lines.  A due clean that did not run (it has a note) is not one.
// Throws Error when the history exists but cannot be read.
std::optional<History::Entry> lastCleanOf(const QString &path)
{
    const std::vector<History::Entry> entries = History::read(path);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->note.empty())
            return *it;
    }
    return std::nullopt;
}

// The same, nothing when the history cannot be read (said on standard error).
std::optional<History::Entry> lastClean(const QString &path)
{
    try {
        return lastCleanOf(path);
    } catch (const Error &error) {
        std::fprintf(stderr, "chatsweep: the history cannot be read: %s\n", error.what());
        return std::nullopt;
    }
}

} // namespace

bool MainWindow::refuseWhileBusy()
{
    // Another instance may be cleaning or undoing for minutes: say so now
    // rather than after a scan.  The run and the undo take the lock
    // themselves and refuse as well, should it be taken meanwhile.
    CleanRecord::RunLock probe(ProgramFiles::of(working_dir).cleanRecord());
    if (!probe.heldElsewhere())
        return false;
    showBusy();
    return true;
}

void MainWindow::showBusy()
{
    setWarninginfo(shown(QT_TR_NOOP("另一个chatsweep正在清理或撤销，请等它结束后再试。")));
}

void MainWindow::showCleanSummary(const CleanOutcome &outcome)
{
    auto *info = findChild<QLabel *>(QStringLiteral("lab_info"));
    const CleanSummary::Text summary = CleanSummary::of(
        outcome, [this](const char *source) { return shown(source); },
        [info](const QString &prefix, const QString &path) {
            if (!info)
                return prefix + path;
            // The status line wraps words, not paths: one that is wider than
            // the line would be cut at its edge.
            const int width = info->contentsRect().width() - 2 * info->margin();
            return CleanSummary::fitted(prefix, path, QFontMetrics(info->font()), width);
        });
    if (summary.warning)
        setWarninginfo(summary.text);
    else
        setSuccessinfo(summary.text);
}

void MainWindow::refreshDetails(bool historyKept)
{
    if (!m_details)
        return;
    // The history could not take this clean: what it holds last is an older
    // clean's, not this one's.
    bool any = false;
    if (historyKept) {
        const std::optional<History::Entry> last
            = lastClean(ProgramFiles::of(working_dir).history());
        any = last && !last->refused.empty();
    }
    m_details->setVisible(any);
}

void MainWindow::showDetails()
{
    const QString path = ProgramFiles::of(working_dir).history();
    std::optional<History::Entry> last;
    try {
        last = lastCleanOf(path);
    } catch (const Error &error) {
        setWarninginfo(shown(QT_TR_NOOP("清理历史无法读取：%1")).arg(path) + QLatin1Char('\n')
                       + QString::fromUtf8(error.what()));
        return;
    }
    if (!last || last->refused.empty()) {
        // Removed or emptied since the label was shown.
        m_details->hide();
        setWarninginfo(shown(QT_TR_NOOP("上次清理没有未能移动的项目")));
        return;
    }
    // Modal to this window only, and not waited for (open(), not exec()):
    // the press returns at once, and a screen reader reads the box as any
    // other.
    auto *box = new QMessageBox(
        QMessageBox::Warning, shown(QT_TR_NOOP("未能移动的项目")),
        shown(QT_TR_NOOP("上次清理中，以下项目未能移入回收站，仍在原处：")) + QStringLiteral("\n\n")
            + CleanSummary::detailsText(last->refused,
                                        [this](const char *source) { return shown(source); }),
        QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("refusalDetails"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Paths to copy into a file manager or a question for help.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setEscapeButton(QMessageBox::Close);
    box->open();
}
