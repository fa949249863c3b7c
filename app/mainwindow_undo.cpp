// The optional label lab_undo of the main window: puts back every item the
// last clean moved, from the record the clean left (ProgramFiles says where).  It
// runs on a thread of its own with the clean's progress bar, as the clean does.

#include "mainwindow.h"

#include <cstdio>
#include <memory>

#include <QLabel>
#include <QProgressBar>

#include "cleanjob.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"
#include "runprogress.h"
#include "trashorphans.h"
#include "undojob.h"
#include "undorun.h"

namespace {

const char *const nothingText = QT_TRANSLATE_NOOP("MainWindow", "没有可撤销的清理");

QString summaryText(const Window &window, const UndoRun::Summary &summary)
{
    auto say = [&window](const char *source) { return window.shown(source); };
    QString text = say(QT_TRANSLATE_NOOP("MainWindow", "已放回文件%1个，文件夹%2个。"))
                       .arg(summary.files)
                       .arg(summary.folders);
    const int left = summary.placeTaken + summary.notInTrash + summary.failed;
    if (left == 0)
        return text;
    QStringList why;
    if (summary.placeTaken > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "原处已有同名项%1个")).arg(summary.placeTaken);
    if (summary.notInTrash > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "已不在回收站%1个")).arg(summary.notInTrash);
    if (summary.failed > 0)
        why << say(QT_TRANSLATE_NOOP("MainWindow", "无法移动%1个")).arg(summary.failed);
    return text
        + say(QT_TRANSLATE_NOOP("MainWindow", "%1个未能放回：%2。"))
              .arg(left)
              .arg(why.join(say(QT_TRANSLATE_NOOP("MainWindow", "，"))));
}

} // namespace

void MainWindow::refreshUndo()
{
    if (m_undo)
        showUndoable(CleanJob::undoableAtGlance(ProgramFiles::of(working_dir).cleanRecord()));
}

void MainWindow::showUndoable(bool undoable)
{
    if (!m_undo)
        return;
    m_undo->setEnabled(undoable);
    m_undo->setToolTip(undoable ? m_undoTip : shown(nothingText));
}

void MainWindow::sweepOrphans()
{
    // On the estimator's thread, which a clean or an undo stops and waits
    // for before it starts, so that the sweep never runs beside one.
    if (!m_estimator)
        m_estimator = new Estimator(this);
    const QString configPath = ProgramFiles::of(working_dir).configFile();
    m_estimator->request(
        // Not given up for the estimate that follows it at once: it is
        // short, and a clean pressed meanwhile waits for its end.
        [configPath](const Estimate::Checkpoint &) {
            TrashOrphans::sweep(UndoRun::accountFoldersOf(ConfigFile::read(configPath)),
                                TrashOrphans::settledAge);
            return std::vector<Tally>();
        },
        [](const Estimator::Result &result) {
            if (result.failed)
                std::fprintf(stderr, "chatsweep: the trash was not swept: %s\n",
                             result.why.c_str());
        });
}

void MainWindow::undoLastClean()
{
    if (running())
        return;
    // A disabled label still reaches the event filter.
    if (!m_undo->isEnabled()) {
        setWarninginfo(shown(nothingText));
        return;
    }
    if (refuseWhileBusy())
        return;
    holdEstimate();
    auto outcome = std::make_shared<UndoJob::Outcome>();
    runInBackground(
        shown(QT_TR_NOOP("正在撤销上次清理...")),
        [outcome, workingDir = working_dir](RunProgress &progress) {
            *outcome = UndoJob::run(workingDir, progress);
        },
        [this, outcome] { showUndoOutcome(*outcome); });
}

void MainWindow::showUndoOutcome(const UndoJob::Outcome &outcome)
{
    using Kind = UndoJob::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::NothingToUndo:
        setWarninginfo(shown(nothingText));
        break;
    case Kind::StoppedBeforeMoving:
        setWarninginfo(shown(QT_TR_NOOP("已停止：没有放回任何项目。")));
        break;
    case Kind::Ran: {
        const UndoRun::Summary &summary = outcome.summary;
        if (summary.stopped)
            setWarninginfo(shown(QT_TR_NOOP("已停止：%1其余的仍在回收站，可再次撤销。"))
                               .arg(summaryText(*this, summary)));
        else if (summary.placeTaken + summary.notInTrash + summary.failed == 0)
            setSuccessinfo(summaryText(*this, summary));
        else
            setWarninginfo(summaryText(*this, summary));
        break;
    }
    case Kind::Failed:
        std::fprintf(stderr, "chatsweep: the undo failed: %s\n", outcome.why.c_str());
        setWarninginfo(shown(QT_TR_NOOP("撤销失败：清理记录无法读取或更新")) + QLatin1Char('\n')
                       + QString::fromStdString(outcome.why));
        break;
    }
    showUndoable(outcome.undoable);
    requestEstimate();
}
