#pragma once

#include <functional>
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

Q_SIGNALS:
    void Signal_OneParameter(int set_status);

private:
    void _connect();
    void create_config();
    void load_config();
    void refresh_ui();
    // False when the file could not be written.
    bool update_config();
    void save_config();
    void open_file();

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

    const QString m_configPath;
    Document config;
    QStringList version_scan;
    QStringList users_scan;
    // The age as showRecord put it on screen, to tell an edit from none.
    QString m_shownDays;

    QComboBox *m_user = nullptr;
    QLineEdit *m_days = nullptr;
    // Each flag of an account record and the box that shows and sets it.
    std::vector<std::pair<const char *, QCheckBox *>> m_flags;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_pick = nullptr;
    QLabel *m_estimate = nullptr;
    QTimer *m_estimateDelay = nullptr;
    std::unique_ptr<Estimator> m_estimator;
};
