#pragma once

#include <QString>
#include <QStringList>

// The commands of the console program, over the same libraries as the
// window.  Each writes its results to standard output, its messages and
// progress to standard error, and returns the exit status.
namespace Console {

enum Status {
    Done = 0, // all done, or nothing to do
    SomeRefused = 1, // some items moved, some refused
    BadUsage = 2, // bad usage, or settings that cannot be read
    NothingMoved = 3, // there was work, and nothing could be done
};

struct Options
{
    QString workingDir; // where the window would run: its config.json, record and history
    QString program; // this program's own file, for the scheduler
    QString configPath; // the settings to read
    QStringList accounts; // only these (by wechat_id); all enabled ones when empty
    bool json = false;
    bool yes = false;
    bool quiet = false;
    QString startedBy = QStringLiteral("console"); // for the history
};

int preview(const Options &options);
int clean(const Options &options);
int undo(const Options &options);
int history(const Options &options);
// Sets the schedule to `word` (off, daily, weekly, monthly) unless it is
// empty, then prints it.
int schedule(const Options &options, const QString &word);

// A message on standard error, "chatsweep-cli: " before it.
void say(const QString &message);

} // namespace Console
