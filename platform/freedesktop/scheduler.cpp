// The schedule as a systemd user timer and its service, in the user's own
// unit folder, enabled through the user's service manager.

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "error.h"
#include "runcommand.h"
#include "schedule.h"

namespace Schedule {

namespace {

const QString timerName = QStringLiteral("chatsweep-clean.timer");
const QString serviceName = QStringLiteral("chatsweep-clean.service");

QString unitFolder()
{
    // $XDG_CONFIG_HOME/systemd/user, where the user's manager looks.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/systemd/user");
}

CommandResult systemctl(const QStringList &arguments)
{
    return runCommand(QStringLiteral("systemctl"),
                      QStringList {QStringLiteral("--user")} + arguments);
}

void require(const QStringList &arguments)
{
    const CommandResult result = systemctl(arguments);
    if (result.status != 0)
        throw Error(QStringLiteral("systemctl --user %1 failed: %2")
                        .arg(arguments.join(QLatin1Char(' ')), result.output));
}

void writeUnit(const QString &path, const std::string &text)
{
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

class SystemdScheduler : public Scheduler
{
public:
    SystemdScheduler()
    {
        // A session without a user manager (a container, a login without
        // systemd) has nothing that would run the timer.
        const CommandResult running = systemctl({QStringLiteral("show-environment")});
        if (running.status != 0) {
            throw Unavailable {
                QStringLiteral("there is no systemd user instance to run a timer (%1)")
                    .arg(running.output.isEmpty() ? QStringLiteral("systemctl not found")
                                                  : running.output)};
        }
    }

    Frequency current() override
    {
        QFile timer(unitFolder() + QLatin1Char('/') + timerName);
        if (!timer.exists())
            return Frequency::Off;
        if (!timer.open(QIODevice::ReadOnly))
            throw Error(
                QStringLiteral("cannot read %1: %2").arg(timer.fileName(), timer.errorString()));
        const std::optional<Frequency> frequency = timerFrequency(timer.readAll().toStdString());
        if (!frequency)
            throw Error(QStringLiteral("%1 has no schedule of ours").arg(timer.fileName()));
        return *frequency;
    }

    void set(Frequency frequency, const QString &program) override
    {
        const QString folder = unitFolder();
        const QString timer = folder + QLatin1Char('/') + timerName;
        const QString service = folder + QLatin1Char('/') + serviceName;
        if (frequency == Frequency::Off) {
            if (QFile::exists(timer))
                require({QStringLiteral("disable"), QStringLiteral("--now"), timerName});
            for (const QString &path : {timer, service}) {
                if (QFile::exists(path) && !QFile::remove(path))
                    throw Error(QStringLiteral("cannot remove %1").arg(path));
            }
            require({QStringLiteral("daemon-reload")});
            return;
        }
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("cannot make %1").arg(folder));
        writeUnit(service, serviceUnit(program));
        writeUnit(timer, timerUnit(frequency));
        require({QStringLiteral("daemon-reload")});
        // restart too: a timer already running keeps its old time otherwise.
        require({QStringLiteral("enable"), timerName});
        require({QStringLiteral("restart"), timerName});
    }
};

} // namespace

std::unique_ptr<Scheduler> forPlatform()
{
    return std::make_unique<SystemdScheduler>();
}

} // namespace Schedule
