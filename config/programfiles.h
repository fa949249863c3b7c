#pragma once

#include <QString>

// Where the program keeps its files, decided in one place: every file the
// program reads or writes for itself asks here.
//
// Portable, when the program's folder already holds config.json or a file can
// be made in it: everything lives in that folder, as it always has for a
// program unpacked anywhere.  Per user otherwise (an installed package, a
// read-only share): the user's own configuration folder
// ($XDG_CONFIG_HOME/chatsweep, %LOCALAPPDATA%\chatsweep).  One case splits:
// config.json beside a program whose folder cannot be written to is read from
// there, but what the program writes as it goes (the clean record, the
// history, logs) lives in the user's folder, as it could not be kept at all
// otherwise.
//
// The folders need not exist yet: whoever writes a file first makes its folder.
class ProgramFiles
{
public:
    // Decides now, for a program in `programDir`.
    explicit ProgramFiles(const QString &programDir);

    // The decision this process made the first time it asked for
    // `programDir`: the settings window, the clean and the undo all agree,
    // even should the folder become writable meanwhile.  Thread-safe; the
    // reference stays valid for the process's life.
    static const ProgramFiles &of(const QString &programDir);

    // Whether config.json lives in the program's folder.
    bool portable() const { return m_portable; }

    // The settings: config.json.
    QString configFile() const;
    // The record of the last clean, which the undo reads.
    QString cleanRecord() const;
    // Why the last clean left items where they were (LastRefusals).
    QString lastRefusals() const;
    // The history of cleans (History::append).
    QString history() const;
    // The folder for log files; nothing writes any yet.
    QString logFolder() const;

    // The folder of config.json, and the one of everything written as the
    // program goes; the same folder except in the split case above.
    QString settingsFolder() const { return m_settingsFolder; }
    QString keptFolder() const { return m_keptFolder; }

private:
    QString m_settingsFolder;
    QString m_keptFolder;
    bool m_portable = false;
};
