#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "configfile.h"
#include "console.h"
#include "programfiles.h"

namespace {

const char *const statuses = "\n"
                             "Exit status:\n"
                             "  0  all done, or nothing to do\n"
                             "  1  some items were refused (each named on standard error)\n"
                             "  2  bad usage, or settings that cannot be read\n"
                             "  3  nothing could be moved\n";

int usage(const QString &message)
{
    Console::say(message + QStringLiteral(" (see --help)"));
    return Console::BadUsage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's name, so that both find the same settings folder.
    QCoreApplication::setApplicationName(QStringLiteral("chatsweep"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CHATSWEEP_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Moves the chat client's old pictures, files, videos and picture caches "
                       "to the trash, as the chatsweep window does."));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("preview, clean, undo, history or schedule "
                                                "[off|daily|weekly|monthly]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and licence and exit."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per line on standard output."));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 QStringLiteral("clean: move without asking (needed when not on "
                                                "a terminal)."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress and no report, only problems."));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the settings from <file> (default: "
                                                   "where the window reads them)."),
                                    QStringLiteral("file"));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Only this account (its wechat_id); may be "
                                                    "given more than once."),
                                     QStringLiteral("id"));
    // How a clean was started, for the history; the schedule's entry says so.
    QCommandLineOption startedBy(QStringLiteral("started-by"), QString(), QStringLiteral("how"));
    startedBy.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, json, yes, quiet, config, account, startedBy});

    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs((parser.helpText() + QLatin1String(statuses)).toLocal8Bit().constData(), stdout);
        return Console::Done;
    }
    if (parser.isSet(version)) {
        std::printf("chatsweep-cli %s\nLicence: GPL-3.0-or-later\n", CHATSWEEP_VERSION);
        return Console::Done;
    }

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = words.front();
    const bool schedules = command == QLatin1String("schedule");
    if (words.size() > (schedules ? 2 : 1))
        return usage(QStringLiteral("unexpected \"%1\"").arg(words.back()));

    Console::Options options;
    // The window keeps config.json, the record and the history beside
    // itself, and this program is installed beside it.
    options.workingDir = QCoreApplication::applicationDirPath();
    options.program = QCoreApplication::applicationFilePath();
    options.configPath = parser.isSet(config)
        ? QDir::current().absoluteFilePath(parser.value(config))
        : ProgramFiles::of(options.workingDir).configFile();
    options.accounts = parser.values(account);
    options.json = parser.isSet(json);
    options.yes = parser.isSet(yes);
    options.quiet = parser.isSet(quiet);
    if (parser.isSet(startedBy)) {
        options.startedBy = parser.value(startedBy);
        if (options.startedBy != QLatin1String("console")
            && options.startedBy != QLatin1String("schedule"))
            return usage(QStringLiteral("--started-by is console or schedule"));
    }

    const bool cleans = command == QLatin1String("clean");
    if (parser.isSet(yes) && !cleans)
        return usage(QStringLiteral("--yes is for clean only"));
    if (parser.isSet(account) && command != QLatin1String("preview") && !cleans)
        return usage(QStringLiteral("--account is for preview and clean only"));
    if (cleans)
        return Console::clean(options);
    if (command == QLatin1String("preview"))
        return Console::preview(options);
    if (command == QLatin1String("undo"))
        return Console::undo(options);
    if (schedules)
        return Console::schedule(options, words.value(1));
    if (command == QLatin1String("history"))
        return Console::history(options);
    return usage(QStringLiteral("unknown command \"%1\"").arg(command));
}
