#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QStringList>

#include "configfile.h"
#include "window.h"

class Estimator;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace Schedule {
class Scheduler;
} // namespace Schedule

// The settings window: creates "config.json" from the client's default data
// folder or from a folder the user picks, and edits one account at a time.
// Its close button saves the account on show and emits Signal_OneParameter(1).
class ConfigWindow : public Window
{
    Q_OBJECT

public:
    // Builds, fills and shows the window.  Throws Error when its form cannot
    // be loaded; every other failure is shown in the status line.
    explicit ConfigWindow(const QString &workingDir);
    ~ConfigWindow() override;

    // Runs discovery and keeps its result; true when an account was found.
    // Throws Error when discovery cannot run.
    bool check_wechat_exists();

    // The folder dialog; returns the chosen folder, or an empty string when
    // the user cancelled.  Tests replace it; an empty function restores the
    // toolkit's dialog.
    using FolderDialog = std::function<QString(QWidget *parent, const QString &title)>;
    static void setFolderDialog(FolderDialog dialog);
    // Where the toolkit's folder dialog opens: the user's Documents folder
    // (where the client keeps its data by default), else the home folder.
    static QString folderDialogStart();

    // The question asked before unsaved edits are dropped by Cancel or Esc;
    // returns true when the user lets them go.  Tests replace it; an empty
    // function restores the toolkit's message box.
    using DiscardQuestion = std::function<bool(QWidget *parent, const QString &text)>;
    static void setDiscardQuestion(DiscardQuestion question);

    // Where the choice of unattended cleans reads and sets the system's
    // scheduler: the platform's own (Schedule::forPlatform) unless a test
    // gives another; an empty function restores it.  Called once per window
    // that has the choice; it may throw as forPlatform does.
    using SchedulerSource = std::function<std::unique_ptr<Schedule::Scheduler>()>;
    static void setSchedulerSource(SchedulerSource source);

Q_SIGNALS:
    void Signal_OneParameter(int set_status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _connect();
    void create_config();
    void load_config();
    void refresh_ui();
    // False when the file could not be written.
    bool update_config();
    void save_config();
    void open_file();
    // Cancel (the optional btn_cancel) and Esc: closes without writing,
    // asking first when there are edits not saved.
    void cancel();

    // Edits of one account, kept while another is on show, until a save.
    struct Edits
    {
        bool daysEdited = false;
        QString days;
        std::vector<std::pair<const char *, bool>> flags;
    };
    // Takes what the screen shows for the record on show into m_edits.
    void keepEdits();
    // Shows the record at `position` with its kept edits on top.
    void showAt(std::size_t position);
    // Edits that a save would write, the screen's included.
    bool hasEdits();
    // Puts an age typed but not acceptable on screen with the focus and says
    // why; false when every typed age is acceptable.
    bool refuseTypedAge();

    // Reads the file into `config` and checks what this window needs of it.
    // On failure shows the warning, forgets the document and the accounts on
    // screen, and returns false.
    bool readConfig();
    // The position in `config` of the record the chooser shows; nothing when
    // it shows none.
    std::optional<std::size_t> shownPosition() const;
    void showRecord(const Document &record);
    void forgetAccounts();
    void setEditable(bool editable);
    // The box of a flag of m_flags.
    QCheckBox *box(const char *key) const;
    bool writeConfig(const Document &document);

    // The optional label lab_estimate: what the account on show would lose
    // with the age and boxes as they stand, worked out off the GUI thread a
    // moment after the last change (configwindow_estimate.cpp).
    void _connectEstimate();
    void requestEstimate();

    // The optional chooser combo_schedule: unattended cleans of every
    // enabled account, kept by the system's scheduler and read back from it
    // (configwindow_schedule.cpp).  Nothing of it goes into config.json.
    void _connectSchedule();
    // A choice on screen other than the one read back.
    bool scheduleEdited() const;
    // Sets the scheduler's entry to the choice on screen when it was
    // changed.  False, with the warning shown and the entry as it was, when
    // the scheduler refuses.
    bool applySchedule();

    const QString m_configPath;
    Document config;
    QStringList version_scan;
    QStringList users_scan;
    // The age as showRecord put it on screen, to tell an edit from none.
    QString m_shownDays;
    // The position in `config` of the record on screen, and the edits kept
    // by position.
    std::optional<std::size_t> m_shownAt;
    std::map<std::size_t, Edits> m_edits;

    QComboBox *m_user = nullptr;
    QLineEdit *m_days = nullptr;
    // Each flag of an account record and the box that shows and sets it.
    std::vector<std::pair<const char *, QCheckBox *>> m_flags;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_pick = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QLabel *m_estimate = nullptr;
    QTimer *m_estimateDelay = nullptr;
    std::unique_ptr<Estimator> m_estimator;

    const QString m_workingDir;
    QComboBox *m_schedule = nullptr;
    // Null when the schedule cannot be kept here; m_scheduleUnavailable then
    // says why.
    std::unique_ptr<Schedule::Scheduler> m_scheduler;
    // What the scheduler held when last read or set, as a combo_schedule index.
    int m_scheduled = 0;
    QString m_scheduleUnavailable;
};
