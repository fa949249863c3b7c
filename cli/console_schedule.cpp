// schedule: the unattended clean, as the system's scheduler keeps it.

#include "console.h"

#include <cstdio>

#include "error.h"
#include "schedule.h"

namespace Console {

int schedule(const Options &options, const QString &word)
{
    std::optional<Schedule::Frequency> wanted;
    if (!word.isEmpty()) {
        wanted = Schedule::fromName(word);
        if (!wanted) {
            say(QStringLiteral("the schedule is off, daily, weekly or monthly, not \"%1\"")
                    .arg(word));
            return BadUsage;
        }
    }
    try {
        const std::unique_ptr<Schedule::Scheduler> scheduler = Schedule::forPlatform();
        if (wanted)
            scheduler->set(*wanted, options.program);
        std::printf("%s\n", Schedule::name(scheduler->current()).toLatin1().constData());
        std::fflush(stdout);
        return Done;
    } catch (const Schedule::Unavailable &unavailable) {
        say(QStringLiteral("no schedule can be kept here: %1").arg(unavailable.reason));
    } catch (const Error &error) {
        say(QString::fromStdString(error.what()));
    }
    return NothingMoved;
}

} // namespace Console
