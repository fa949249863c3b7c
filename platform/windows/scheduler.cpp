// The schedule as a Task Scheduler task of the user's own, registered with
// schtasks from the task's XML.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "error.h"
#include "runcommand.h"
#include "schedule.h"

namespace Schedule {

namespace {

QString user()
{
    const QString domain = qEnvironmentVariable("USERDOMAIN");
    const QString name = qEnvironmentVariable("USERNAME");
    return domain.isEmpty() ? name : domain + QLatin1Char('\\') + name;
}

// One task per user, in a folder of ours.
QString taskName()
{
    return QStringLiteral("\\chatsweep\\clean-") + qEnvironmentVariable("USERNAME");
}

CommandResult schtasks(const QStringList &arguments)
{
    return runCommand(QStringLiteral("schtasks"), arguments);
}

class TaskScheduler : public Scheduler
{
public:
    Frequency current() override
    {
        const CommandResult query = schtasks(
            {QStringLiteral("/Query"), QStringLiteral("/TN"), taskName(), QStringLiteral("/XML")});
        // No such task: nothing is scheduled.  (Wine's schtasks answers
        // every query with nothing at all.)
        if (query.status != 0 || !query.output.contains(QLatin1String("<Task")))
            return Frequency::Off;
        const std::optional<Frequency> frequency = taskFrequency(query.output);
        if (!frequency)
            throw Error(QStringLiteral("the task %1 has no schedule of ours").arg(taskName()));
        return *frequency;
    }

    void set(Frequency frequency, const QString &program) override
    {
        if (frequency == Frequency::Off) {
            // Whether or not a query finds it (Wine's finds nothing), a task
            // of ours goes; a delete that fails where there is none is fine.
            const CommandResult removed
                = schtasks({QStringLiteral("/Delete"), QStringLiteral("/TN"), taskName(),
                            QStringLiteral("/F")});
            if (removed.status != 0 && current() != Frequency::Off)
                throw Error(QStringLiteral("schtasks /Delete failed: %1").arg(removed.output));
            return;
        }
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw Error(QStringLiteral("no temporary folder for the task's XML"));
        // Task Scheduler reads its XML as UTF-16, as the declaration says.
        const QString xml
            = QString::fromStdString(taskXml(frequency, QDir::toNativeSeparators(program), user()));
        QFile file(scratch.filePath(QStringLiteral("task.xml")));
        QByteArray bytes("\xff\xfe", 2);
        bytes.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw Error(QStringLiteral("cannot write %1").arg(file.fileName()));
        file.close();
        const CommandResult created = schtasks(
            {QStringLiteral("/Create"), QStringLiteral("/TN"), taskName(), QStringLiteral("/XML"),
             QDir::toNativeSeparators(file.fileName()), QStringLiteral("/F")});
        if (created.status != 0)
            throw Error(QStringLiteral("schtasks /Create failed: %1").arg(created.output));
    }
};

} // namespace

std::unique_ptr<Scheduler> forPlatform()
{
    return std::make_unique<TaskScheduler>();
}

} // namespace Schedule
