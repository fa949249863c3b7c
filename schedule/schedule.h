#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

// The schedule of unattended cleans, kept by the system's own scheduler (a
// systemd user timer, a Task Scheduler task) and nowhere else: what is set is
// read back from there.  The scheduled command is this program's
// `clean --yes --quiet`, started as "schedule".
namespace Schedule {

enum class Frequency { Off, Daily, Weekly, Monthly };

// "off", "daily", "weekly", "monthly", and back; nothing for other words.
QString name(Frequency frequency);
std::optional<Frequency> fromName(const QString &name);

// The arguments the scheduler gives the program.
QStringList cleanArguments();

// The console program installed in `programFolder` (beside the window's
// program): the one a schedule set from the window runs.
QString consoleProgram(const QString &programFolder);

// The systemd user units: the service that runs `program`, and its timer.
std::string serviceUnit(const QString &program);
std::string timerUnit(Frequency frequency);
// The frequency of a timer unit's text; nothing when it is none of ours.
std::optional<Frequency> timerFrequency(const std::string &unit);

// The Task Scheduler task for `user` (DOMAIN\name): run `program` while the
// user is logged on, with no stored password, and as soon as possible after
// a missed start.
std::string taskXml(Frequency frequency, const QString &program, const QString &user);
// The frequency of a task's XML as Task Scheduler gives it back.
std::optional<Frequency> taskFrequency(const QString &xml);

// The platform's scheduler.  Each call throws Error with a message for the
// user when the scheduler cannot be reached or refuses; set() has then
// changed nothing, or left the previous entry in place.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    virtual Frequency current() = 0;
    // `program` is the console program's full path.
    virtual void set(Frequency frequency, const QString &program) = 0;
};

// Thrown when there is no scheduler to talk to (no systemd user instance):
// the schedule is unavailable here, and why.
struct Unavailable
{
    QString reason;
};

std::unique_ptr<Scheduler> forPlatform();

} // namespace Schedule
