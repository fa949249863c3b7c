#include "schedule.h"

#include <QRegularExpression>

namespace Schedule {

namespace {

struct Named
{
    Frequency frequency;
    const char *name;
    const char *calendar; // systemd's OnCalendar
    const char *trigger; // the task's trigger element
};

const Named frequencies[] = {
    {Frequency::Off, "off", nullptr, nullptr},
    {Frequency::Daily, "daily", "daily",
     "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"},
    {Frequency::Weekly, "weekly", "weekly",
     "<ScheduleByWeek><WeeksInterval>1</WeeksInterval><DaysOfWeek><Monday/></DaysOfWeek>"
     "</ScheduleByWeek>"},
    {Frequency::Monthly, "monthly", "monthly",
     "<ScheduleByMonth><DaysOfMonth><Day>1</Day></DaysOfMonth><Months><January/><February/>"
     "<March/><April/><May/><June/><July/><August/><September/><October/><November/>"
     "<December/></Months></ScheduleByMonth>"},
};

const Named &of(Frequency frequency)
{
    for (const Named &named : frequencies) {
        if (named.frequency == frequency)
            return named;
    }
    return frequencies[0];
}

// systemd quotes an argument with double quotes, and a backslash escapes.
std::string unitQuoted(const QString &argument)
{
    std::string quoted = "\"";
    for (const char c : argument.toStdString()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        // A per cent sign starts a specifier.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quoted + '"';
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString name(Frequency frequency)
{
    return QString::fromLatin1(of(frequency).name);
}

std::optional<Frequency> fromName(const QString &name)
{
    for (const Named &named : frequencies) {
        if (name == QLatin1String(named.name))
            return named.frequency;
    }
    return std::nullopt;
}

QStringList cleanArguments()
{
    return {QStringLiteral("clean"), QStringLiteral("--yes"), QStringLiteral("--quiet"),
            QStringLiteral("--started-by"), QStringLiteral("schedule")};
}

QString consoleProgram(const QString &programFolder)
{
    return programFolder + QStringLiteral("/chatsweep-cli")
        + QLatin1String(CHATSWEEP_EXECUTABLE_SUFFIX);
}

std::string serviceUnit(const QString &program)
{
    std::string exec = unitQuoted(program);
    for (const QString &argument : cleanArguments())
        exec += ' ' + argument.toStdString();
    return "[Unit]\n"
           "Description=chatsweep: move old chat media to the trash\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart="
        + exec + "\n";
}

std::string timerUnit(Frequency frequency)
{
    return std::string("[Unit]\n"
                       "Description=chatsweep: a clean, ")
        + of(frequency).name
        + "\n"
          "\n"
          "[Timer]\n"
          "OnCalendar="
        + of(frequency).calendar
        + "\n"
          // A clean missed while the machine was off runs at the next start.
          "Persistent=true\n"
          "\n"
          "[Install]\n"
          "WantedBy=timers.target\n";
}

std::optional<Frequency> timerFrequency(const std::string &unit)
{
    const QRegularExpression line(QStringLiteral("^OnCalendar=(\\w+)\\s*$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromStdString(unit));
    if (!match.hasMatch())
        return std::nullopt;
    for (const Named &named : frequencies) {
        if (named.calendar && match.captured(1) == QLatin1String(named.calendar))
            return named.frequency;
    }
    return std::nullopt;
}

std::string taskXml(Frequency frequency, const QString &program, const QString &user)
{
    const QString arguments = cleanArguments().join(QLatin1Char(' '));
    const QString xml
        = QStringLiteral(
              "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
              "<Task version=\"1.2\" "
              "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
              "  <RegistrationInfo><Description>chatsweep: move old chat media to the "
              "Recycle Bin</Description></RegistrationInfo>\n"
              "  <Triggers><CalendarTrigger><StartBoundary>2026-01-01T12:00:00</StartBoundary>"
              "%1</CalendarTrigger></Triggers>\n"
              "  <Principals><Principal id=\"Author\"><UserId>%2</UserId>"
              "<LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel>"
              "</Principal></Principals>\n"
              "  <Settings><StartWhenAvailable>true</StartWhenAvailable>"
              "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
              "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
              "<ExecutionTimeLimit>PT4H</ExecutionTimeLimit><Enabled>true</Enabled></Settings>\n"
              "  <Actions Context=\"Author\"><Exec><Command>%3</Command>"
              "<Arguments>%4</Arguments></Exec></Actions>\n"
              "</Task>\n")
              .arg(QLatin1String(of(frequency).trigger ? of(frequency).trigger : ""),
                   xmlEscaped(user), xmlEscaped(program), xmlEscaped(arguments));
    return xml.toStdString();
}

std::optional<Frequency> taskFrequency(const QString &xml)
{
    if (xml.contains(QLatin1String("<ScheduleByDay")))
        return Frequency::Daily;
    if (xml.contains(QLatin1String("<ScheduleByWeek")))
        return Frequency::Weekly;
    if (xml.contains(QLatin1String("<ScheduleByMonth")))
        return Frequency::Monthly;
    return std::nullopt;
}

} // namespace Schedule
