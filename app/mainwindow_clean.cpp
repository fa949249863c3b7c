// The cleaning run of a clean press, and its progress.  The run itself (the
// scan of every account, the workers, the Recycle Bin) lives in clean/; this
// window only starts it and shows how far it got.

#include "mainwindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>

#include "cleaningrun.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "estimator.h"
#include "multideletethread.h"

namespace {

// The run stays on the GUI thread; letting pending events through (but no
// user input, so a press made meanwhile still waits for the run's end) keeps
// the window painted.
constexpr qint64 repaintMilliseconds = 100;

void repaintNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void MainWindow::justdoit()
{
    // An estimate in flight would only see the run half done.
    if (m_estimator)
        m_estimator->cancel();
    // "正在清理中..." has just been set: show it before the scan starts.
    repaintNow();
    m_sinceRepaint.start();

    config = ConfigFile::read(ConfigFile::pathIn(working_dir));
    ExpiredScan scan;
    scan.setHeartbeat([this] {
        if (m_sinceRepaint.elapsed() >= repaintMilliseconds) {
            repaintNow();
            m_sinceRepaint.start();
        }
    });
    CleaningRun run(std::move(scan));
    run.plan(config);
    if (!run.needClean()) {
        setWarninginfo(QStringLiteral("没有需要清理的文件"));
        requestEstimate();
        return;
    }

    // Every item moved is noted for the undo, where the program folder takes
    // the record; where it cannot, the clean runs as it always has.
    const QString recordPath = CleanRecord::pathIn(working_dir);
    std::unique_ptr<CleanRecord::Writer> record;
    if (QFileInfo(working_dir).isWritable()) {
        record = std::make_unique<CleanRecord::Writer>(recordPath);
        run.setRecord(record.get());
    }

    total_file = run.totalFiles();
    total_dir = run.totalDirs();
    for (const std::unique_ptr<multiDeleteThread> &worker : run.workers())
        connect(worker.get(), &multiDeleteThread::delete_process_signal, this,
                &MainWindow::callback);
    run.run();
    if (record)
        record->finish();
    refreshUndo();
    requestEstimate(record && run.moved() > 0);

    // A worker that stopped early leaves the count short of the total; say
    // so rather than leave "正在清理中..." on show.
    const int total = total_file + total_dir;
    if (run.moved() < total) {
        setWarninginfo(QStringLiteral("清理未完成：已移入回收站%1个，%2个未能移动。")
                           .arg(run.moved())
                           .arg(total - run.moved()));
    }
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
    const int shown = int(value);
    const bool changed = m_bar->value() != shown;
    m_bar->setValue(shown);
    if (value == 100) {
        setSuccessinfo(QStringLiteral("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。")
                           .arg(total_file)
                           .arg(total_dir));
    }
    if (changed || !m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= repaintMilliseconds) {
        repaintNow();
        m_sinceRepaint.start();
    }
}
