#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "configfile.h"
#include "estimate.h"
#include "window.h"

struct CleanOutcome;
class Estimator;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QThread;
class QTimer;
struct RunProgress;
namespace CleanJob {
struct Outcome;
}
namespace UndoJob {
struct Outcome;
}

// The main window: close, clean and settings labels, the progress bar and
// the status line, from the form "ui/main.ui" in the program folder.  It shows
// itself when built, and closing it ends the process.
class MainWindow : public Window
{
    Q_OBJECT

public:
    // Builds the window from `workingDir` + "/ui/main.ui" and shows it, with a
    // warning when `workingDir` + "/config.json" does not exist.  Throws Error
    // naming the file when the form is missing or cannot be loaded, or naming
    // the first required widget that it lacks; no window is shown then.
    explicit MainWindow(const QString &workingDir, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Starts the cleaning run of one clean press on a thread of its own
    // (mainwindow_clean.cpp) and returns at once; runFinished() tells of its
    // end, when the status line has its outcome.  Does nothing while a clean
    // or an undo runs.
    void justdoit();

    // A clean or an undo is running (mainwindow_run.cpp): the clean label
    // reads "停止", and the settings and undo labels take no press.
    bool running() const { return m_work != nullptr; }
    // Asks the clean or undo that runs to stop after the item in hand; what
    // has moved stays moved, and its outcome says it was stopped.
    void stopRun();
    // Called on the run's thread after each item of every later clean or
    // undo, with the count so far; for tests and benchmarks that act at a
    // chosen item.  It must not touch the window.
    void setAfterEachItem(std::function<void(int done)> hook) { m_afterEachItem = std::move(hook); }

    // Totals of the current cleaning run, and the document it read last.
    int total_file = 0;
    int total_dir = 0;
    Document config;

Q_SIGNALS:
    // A clean or an undo has ended and its outcome is on show.
    void runFinished();

public Q_SLOTS:
    // A settings window saved (`set_status` non-zero): the first save when no
    // configuration existed at start tells the user that all is ready.
    void deal_emit_slot(int set_status);

    // Progress of the cleaning run: `v` items handled so far (mainwindow_clean.cpp).
    void callback(int v);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Ends the process at once with status 0, however the close came about.
    void closeEvent(QCloseEvent *event) override;

private:
    void _eventfilter();
    // What a click on one of the labels does (close, clean, settings, undo).
    void press(QWidget *control);
    void cleanPress();
    void openSettings();
    // A clean press that failed before or while it ran: the failure text
    // and `why` (the error's message) in the status line and on standard
    // error.
    void cleanFailed(const QString &why);
    // What a clean (mainwindow_clean.cpp) or an undo (mainwindow_undo.cpp)
    // came to, on the status line.
    void showCleanOutcome(const CleanJob::Outcome &outcome);
    void showUndoOutcome(const UndoJob::Outcome &outcome);

    // Shows `startText` and runs `job` on a thread of its own, with the
    // progress it fills in shown
    // a few times a second, and then `done` on this thread
    // (mainwindow_run.cpp).  The labels are set for a run until `done` has
    // returned.
    void runInBackground(const QString &startText, std::function<void(RunProgress &)> job,
                         std::function<void()> done);
    // What the progress says now, on the bar and the status line.
    void showRunProgress();
    // The labels as they were before the run.
    void endRun();

    // The optional label lab_estimate: what a clean would move now, worked
    // out off the GUI thread (mainwindow_estimate.cpp).  After a clean that
    // moved something, `freed` (what it moved, weighed before the move) is
    // told too.
    void requestEstimate(std::optional<Tally> freed = std::nullopt);
    // Before a clean or an undo: no estimate runs until it ends.
    void holdEstimate();
    // The sweep and the estimate of start-up, unless a run or another
    // estimate has been asked for since.
    void startDeferredEstimate();
    // The optional label lab_undo: puts back what the last clean moved
    // (mainwindow_undo.cpp).
    void undoLastClean();
    // Enables lab_undo when a record of a clean exists.
    void refreshUndo();
    // The optional label lab_history: the past cleans, newest first, in a
    // dialog of their own (mainwindow_history.cpp).
    void openHistory();
    // Enables lab_undo, or not, with its tip.
    void showUndoable(bool undoable);
    // After the first frame, off the GUI thread: removes the info files
    // that a clean stopped mid-move left without their item
    // (mainwindow_undo.cpp).  A clean or an undo pressed meanwhile waits for
    // it (holdEstimate()).
    void sweepOrphans();

    // After a clean has run: its summary in the status line, with the first
    // refused item and why (mainwindow_summary.cpp).
    void showCleanSummary(const CleanOutcome &outcome);
    // The optional label lab_details, shown while the last clean in the
    // history left items where they were; `historyKept` false when this
    // clean could not be added to it (the last entry would be another's).
    void refreshDetails(bool historyKept = true);
    // Lists every item that the last clean left, with why.
    void showDetails();
    // Before a clean or an undo: true, with a message, when another instance
    // is cleaning or undoing.
    bool refuseWhileBusy();
    void showBusy();

    const QString working_dir;
    bool config_exists = false;
    QWidget *m_close = nullptr;
    QWidget *m_clean = nullptr;
    QWidget *m_config = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_estimate = nullptr;
    QLabel *m_undo = nullptr;
    QLabel *m_details = nullptr;
    QLabel *m_history = nullptr;
    // The label a left press went down on, until its release.
    QWidget *m_armed = nullptr;
    // The form's own tool tip of lab_undo, shown while there is something to
    // undo.
    QString m_undoTip;
    // A child of the window, made with the first estimate.
    Estimator *m_estimator = nullptr;
    // The start-up estimate waits for the first frame (event()).
    bool m_estimateAfterFirstFrame = false;
    // The clean or undo in progress (mainwindow_run.cpp): its thread, a
    // child of the window, and what it has done so far.  Null between runs.
    QThread *m_work = nullptr;
    std::shared_ptr<RunProgress> m_progress;
    std::function<void(int)> m_afterEachItem;
    QTimer *m_progressTimer = nullptr;
    QLabel *m_status = nullptr;
    // lab_clean's caption and name, while it reads "停止".
    QString m_cleanCaption;
    QString m_cleanName;
    // What the bar showed before the run, for a run that moves nothing.
    int m_barBefore = 0;
    // A close came during the run: it ends the program once the run stops.
    bool m_closeAfterRun = false;
    // So does the start-up sweep of the trash (sweepOrphans()).
    bool m_sweepAfterFirstFrame = false;
    // The last press found the client running and asked the user to close
    // it; the next press goes ahead (mainwindow_clean.cpp).
    bool m_clientWarned = false;
};
