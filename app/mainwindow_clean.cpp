// The cleaning run of a clean press, and its outcome.  The run itself (the
// scan of every account, the workers, the Recycle Bin, the record and the
// history) lives in clean/ and runs on a thread of its own; this window only
// starts it and shows how it went.

#include "mainwindow.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QLabel>
#include <QProgressBar>

#include "cleanjob.h"
#include "cleansummary.h"
#include "runningclient.h"
#include "runprogress.h"
#include "shortfalltext.h"

namespace {

// Adds to the status line, after whatever the run said, the accounts it left
// alone and why: the other accounts went on, and this one should be seen.
void showRefused(const MainWindow &window, const std::vector<std::string> &refused)
{
    if (refused.empty())
        return;
    auto *info = window.findChild<QLabel *>(QStringLiteral("lab_info"));
    if (!info)
        return;
    QStringList reasons;
    for (const std::string &line : refused)
        reasons << QString::fromStdString(line);
    info->setText(info->text() + QLatin1Char('\n')
                  + window.shown(QT_TRANSLATE_NOOP("MainWindow", "未清理的账号%1个：%2"))
                        .arg(refused.size())
                        .arg(reasons.join(QStringLiteral("; "))));
}

} // namespace

void MainWindow::justdoit()
{
    if (running())
        return;
    // The client holds some of its files open, and on Windows an item in use
    // (or a month folder holding one) cannot move: the user is asked to
    // close it first, and a second press goes ahead regardless.
    if (!m_clientWarned && RunningClient::find()) {
        m_clientWarned = true;
        setWarninginfo(shown(
            QT_TR_NOOP("微信正在运行，它打开的文件无法移动。请先退出微信，再按一次开始清理。")));
        return;
    }
    m_clientWarned = false;
    if (refuseWhileBusy())
        return;
    holdEstimate();
    auto outcome = std::make_shared<CleanJob::Outcome>();
    runInBackground(
        shown(QT_TR_NOOP("正在清理中...")),
        [outcome, workingDir = working_dir](RunProgress &progress) {
            *outcome = CleanJob::run(workingDir, progress);
        },
        [this, outcome] { showCleanOutcome(*outcome); });
}

void MainWindow::showCleanOutcome(const CleanJob::Outcome &outcome)
{
    using Kind = CleanJob::Outcome::Kind;
    // The document the run read; one that could not be read leaves the last.
    if (!outcome.config.is_null())
        config = outcome.config;
    // Read on the run's thread: the whole record, after a large clean.
    showUndoable(outcome.undoable);
    switch (outcome.kind) {
    case Kind::Failed:
        cleanFailed(QString::fromStdString(outcome.why));
        return;
    case Kind::NothingToClean:
        setWarninginfo(shown(QT_TR_NOOP("没有需要清理的文件")));
        break;
    case Kind::NoRoom:
        setWarninginfo(shortfallText(*outcome.shortfall,
                                     [this](const char *source) { return shown(source); }));
        break;
    case Kind::StoppedBeforeMoving:
        setWarninginfo(shown(QT_TR_NOOP("已停止：没有移动任何项目。")));
        break;
    case Kind::Ran: {
        total_file = outcome.totalFiles;
        total_dir = outcome.totalDirs;
        if (outcome.lockedOut) {
            // The other instance's run is under way: what it keeps is its own.
            showBusy();
            requestEstimate();
            return;
        }
        const int total = total_file + total_dir;
        const int handled = outcome.moved + outcome.alreadyGone;
        if (outcome.stopped) {
            setWarninginfo(shown(QT_TR_NOOP("已停止：已移入回收站%1个（%2），其余%3个留在原处。"))
                               .arg(outcome.moved)
                               .arg(Estimate::sizeText(outcome.freed.bytes))
                               .arg(total - handled));
        } else {
            if (handled > 0)
                callback(handled);
            // Only what was tried counts: each refused item ends its
            // account's batch, and the items after it were never tried.
            CleanOutcome summary;
            summary.moved = outcome.freed;
            summary.gone = outcome.alreadyGone;
            summary.refused = outcome.refused;
            summary.untried = std::max(0, total - handled - int(outcome.refused.size()));
            showCleanSummary(summary);
        }
        refreshDetails(outcome.historyKept);
        break;
    }
    }
    showRefused(*this, outcome.refusedAccounts);
    requestEstimate(outcome.moved > 0 ? std::optional<Tally>(outcome.freed) : std::nullopt);
}

void MainWindow::callback(int v)
{
    // Only a run with work reports progress; without a total there is no
    // share to show.
    if (total_file + total_dir <= 0)
        return;
    // Divided first, multiplied second, in double precision: 29 of 100 gives
    // 28.999999999999996, shown as 28.
    const double value = double(v) / double(total_file + total_dir) * 100;
    m_bar->setValue(int(value));
    if (value == 100) {
        setSuccessinfo(shown(QT_TR_NOOP("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。"))
                           .arg(total_file)
                           .arg(total_dir));
    }
}
