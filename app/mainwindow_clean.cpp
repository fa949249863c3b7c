// The cleaning run of a clean press, and its progress.  The run itself (the
// scan of every account, the workers, the Recycle Bin) lives in clean/; this
// window only starts it and shows how far it got.

#include "mainwindow.h"

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>

#include "cleaningrun.h"
#include "cleanledger.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "estimator.h"
#include "history.h"
#include "lastrefusals.h"
#include "programfiles.h"
#include "runningclient.h"
#include "shortfalltext.h"

namespace {

// The run stays on the GUI thread; letting pending events through (but no
// user input, so a press made meanwhile still waits for the run's end) keeps
// the window painted.
constexpr qint64 repaintMilliseconds = 100;

void repaintNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The bar runs busy while the run scans, which can take seconds and shows no
// count; it gets its range and value back before anything moves, quietly, as
// nothing has changed for it.
class BusyBar
{
public:
    explicit BusyBar(QProgressBar *bar)
        : m_bar(bar)
        , m_minimum(bar->minimum())
        , m_maximum(bar->maximum())
        , m_value(bar->value())
    {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, 0);
    }
    ~BusyBar()
    {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(m_minimum, m_maximum);
        m_bar->setValue(m_value);
    }
    BusyBar(const BusyBar &) = delete;
    BusyBar &operator=(const BusyBar &) = delete;

private:
    QProgressBar *m_bar;
    int m_minimum;
    int m_maximum;
    int m_value;
};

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
    CleaningRun run;
    run.setHeartbeat([this] { keepPainted(false); });
    run.setProgress([this](int moved) { callback(moved); });
    std::optional<BinShortfall> shortfall;
    {
        const BusyBar busy(m_bar);
        keepPainted(true); // "正在清理中..." and the busy bar, before the scan starts
        config = ConfigFile::read(ProgramFiles::of(working_dir).configFile());
        run.plan(config);
        // A bin that runs full drops older items for good: a run that would
        // not fit does not start.
        if (run.needClean())
            shortfall = run.shortfall();
    }
    for (const std::string &line : run.refusedAccounts())
        std::fprintf(stderr, "chatsweep: not cleaned: %s\n", line.c_str());
    if (!run.needClean()) {
        setWarninginfo(shown(QT_TR_NOOP("没有需要清理的文件")));
        showRefused(*this, run.refusedAccounts());
        requestEstimate();
        return;
    }
    if (shortfall) {
        setWarninginfo(
            shortfallText(*shortfall, [this](const char *source) { return shown(source); }));
        showRefused(*this, run.refusedAccounts());
        requestEstimate();
        return;
    }

    total_file = run.totalFiles();
    total_dir = run.totalDirs();
    // What the run moves and refuses, for the history of cleans.
    CleanLedger ledger(run, config, [this] { keepPainted(false); });
    ledger.watch();
    if (!runRecorded(run)) {
        showBusy();
        requestEstimate();
        return;
    }
    bool historyKept = true;
    try {
        History::append(ProgramFiles::of(working_dir).history(),
                        History::entryNow("window", ledger));
    } catch (const Error &error) {
        // Not the clean's failure: said where the workers say theirs.
        std::printf("%s\n", error.what());
        std::fflush(stdout);
        historyKept = false;
    }
    showCleanSummary(run, ledger);
    refreshDetails(historyKept);
    showRefused(*this, run.refusedAccounts());
}

bool MainWindow::runRecorded(CleaningRun &run)
{
    // Every item moved is noted for the undo; a record that cannot be
    // started stops the run before anything moves.
    CleanRecord::Writer record(ProgramFiles::of(working_dir).cleanRecord());
    run.setRecord(&record);
    // What moved before a failure is in the record: the undo must offer it
    // even when the run ends in an error.
    std::exception_ptr failure;
    bool ran = false;
    try {
        ran = run.run();
    } catch (...) {
        failure = std::current_exception();
    }
    record.finish();
    // The other instance's run is under way: what it keeps is its own.
    if (!ran && !failure)
        return false;
    // Why items stayed, where the window can read it again: standard output
    // is seen by no one on Windows.  Not written, the reasons are still on
    // standard output and the status line still says how many stayed.
    LastRefusals::write(ProgramFiles::of(working_dir).lastRefusals(), run.refusals());
    refreshUndo();
    requestEstimate(run.moved() > 0 ? std::optional<Tally>(run.freed()) : std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void MainWindow::keepPainted(bool now)
{
    if (now || !m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= repaintMilliseconds) {
        repaintNow();
        m_sinceRepaint.start();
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
    const int percent = int(value);
    const bool changed = m_bar->value() != percent;
    m_bar->setValue(percent);
    if (value == 100) {
        setSuccessinfo(shown(QT_TR_NOOP("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。"))
                           .arg(total_file)
                           .arg(total_dir));
    }
    keepPainted(changed);
}
