#pragma once

#include <QElapsedTimer>
#include <QString>

#include <optional>

#include "configfile.h"
#include "estimate.h"
#include "window.h"

class CleanLedger;
class CleaningRun;
class Estimator;
class QCloseEvent;
class QLabel;
class QProgressBar;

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

    // The cleaning run of one clean press (mainwindow_clean.cpp).  Throws
    // Error (or lets any other exception through) when it fails; the event
    // filter turns every failure into one warning.
    void justdoit();

    // Totals of the current cleaning run, and the document it read last.
    int total_file = 0;
    int total_dir = 0;
    Document config;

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
    // Runs the planned `run`, noting each item for the undo
    // (mainwindow_clean.cpp).  False, with nothing moved, when another
    // instance is cleaning or undoing.  Throws Error, before anything moves,
    // when the record cannot be started.
    bool runRecorded(CleaningRun &run);
    // Lets pending events through during a run, `now` or at most every
    // tenth of a second (mainwindow_clean.cpp).
    void keepPainted(bool now);

    // The optional label lab_estimate: what a clean would move now, worked
    // out off the GUI thread (mainwindow_estimate.cpp).  After a clean that
    // moved something, `freed` (what it moved, weighed before the move) is
    // told too.
    void requestEstimate(std::optional<Tally> freed = std::nullopt);
    // Before a clean or an undo: no estimate runs until it ends.
    void holdEstimate();
    // The estimate of start-up, unless another has been asked for since.
    void startDeferredEstimate();
    // The optional label lab_undo: puts back what the last clean moved
    // (mainwindow_undo.cpp).
    void undoLastClean();
    // Enables lab_undo when a record of a clean exists.
    void refreshUndo();
    // The optional label lab_history: the past cleans, newest first, in a
    // dialog of their own (mainwindow_history.cpp).
    void openHistory();

    // After a clean has run: its summary in the status line, with the first
    // refused item and why (mainwindow_summary.cpp).
    void showCleanSummary(const CleaningRun &run, const CleanLedger &ledger);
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
    // Since the window last repainted during a cleaning run (mainwindow_clean.cpp).
    QElapsedTimer m_sinceRepaint;
    // The last press found the client running and asked the user to close
    // it; the next press goes ahead (mainwindow_clean.cpp).
    bool m_clientWarned = false;
};
