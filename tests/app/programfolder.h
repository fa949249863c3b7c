#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder in a temporary directory: ui/main.ui and ui/config.ui
// (ours, from the source tree, unless a test writes others) and, when asked
// for, config.json.
class ProgramFolder
{
public:
    enum Config { NoConfig, ConfigFile, ConfigFolder };

    explicit ProgramFolder(Config config = NoConfig);

    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_valid; }

    // Replaces ui/main.ui by `content`; removeMainForm() leaves none.
    void writeMainForm(const QByteArray &content);
    void removeMainForm();

    static QByteArray ourForm(const QString &name);

    // A main form broken in one way, by `kind`: "missing", "unparsable",
    // "empty", "folder", "no <widget>", "<widget> not a label", "bar not a
    // progress bar".  Applied to this folder.
    void breakMainForm(const QString &kind);

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Forms that are not ours but hold every named widget of the main form.
QByteArray bareMainWindowForm();
QByteArray bareWidgetForm();

// Points HOME, XDG_DATA_HOME (the trash) and WINEPREFIX into `home`, so that
// nothing a test does reaches the caller's own.
void useTestHome(const QString &home);
