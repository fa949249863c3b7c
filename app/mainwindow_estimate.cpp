// The optional label lab_estimate of the main window: what a clean press
// would move right now, and after a clean what went to the trash.  Worked
// out on the estimator's thread; the window never waits for it.

#include "mainwindow.h"

#include <cstdio>

#include <QLabel>

#include "configfile.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"

namespace {

QString movableText(const Window &window, const Tally &tally)
{
    return window.shown(QT_TRANSLATE_NOOP("MainWindow", "可清理：文件%1个，文件夹%2个，共%3"))
        .arg(tally.files)
        .arg(tally.folders)
        .arg(Estimate::sizeText(tally.bytes));
}

QString freedText(const Window &window, const Tally &tally)
{
    return window.shown(QT_TRANSLATE_NOOP("MainWindow", "已移入回收站：共%1"))
        .arg(Estimate::sizeText(tally.bytes));
}

} // namespace

void MainWindow::holdEstimate()
{
    // An estimate in flight would only see the run half done, and so would
    // the one put off at start-up if its turn came while the run lets events
    // through, with a second copy of every item in memory beside the run's.
    // The run asks for a fresh one when it ends.
    m_estimateAfterFirstFrame = false;
    m_sweepAfterFirstFrame = false; // the run sweeps for itself
    if (m_estimator)
        m_estimator->cancel();
}

void MainWindow::requestEstimate(std::optional<Tally> freed)
{
    // A run asks for a fresh one when it ends; a scan beside it would hold
    // open the folders being moved, which Windows then refuses to move.
    if (!m_estimate || running())
        return;
    m_estimateAfterFirstFrame = false;
    if (!m_estimator)
        m_estimator = new Estimator(this);
    showGrowing(m_estimate, shown(QT_TR_NOOP("正在估算可清理的空间...")));

    const QString configPath = ProgramFiles::of(working_dir).configFile();
    // What went to the trash the run weighed before it moved anything (the
    // bin need not say where the items went); the estimator works out what
    // a clean would move now.
    m_estimator->request(
        [configPath](const Estimate::Checkpoint &checkpoint) {
            return std::vector<Tally> {Estimate::ofRun(ConfigFile::read(configPath), checkpoint)};
        },
        [this, freed, configPath](const Estimator::Result &result) {
            if (result.failed) {
                std::fprintf(stderr, "chatsweep: the estimate failed: %s\n", result.why.c_str());
                // "无法估算" alone would leave a broken config.json unnamed.
                if (const auto problem = configProblem(configPath))
                    setWarninginfo(*problem);
            }
            QStringList lines;
            if (freed)
                lines << freedText(*this, *freed);
            const bool estimated = !result.failed && result.tallies.size() == 1;
            lines << (estimated ? movableText(*this, result.tallies.back())
                                : shown(QT_TR_NOOP("无法估算")));
            if (estimated && result.tallies.back().skippedFolders > 0) {
                lines << shown(QT_TR_NOOP("已跳过 %1 个无法识别的文件夹"))
                             .arg(result.tallies.back().skippedFolders);
            }
            showGrowing(m_estimate, lines.join(QLatin1Char('\n')));
        });
}
