// preview and clean: the planning, the Recycle Bin and the record of the
// window's clean press, reported for a terminal or for a script.

#include "console.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "cleaningrun.h"
#include "cleanledger.h"
#include "cleanrecord.h"
#include "error.h"
#include "history.h"
#include "lastrefusals.h"
#include "notification.h"
#include "notifier.h"
#include "programfiles.h"
#include "progressbar.h"
#include "runningclient.h"
#include "terminal.h"

namespace Console {

namespace {

namespace Key = ConfigFile::Key;

// Bad usage or unreadable settings: exit status 2, nothing moved.
struct UsageError
{
    QString message;
};

// Results go to standard output, except the preview shown before the
// question, which is for the person at the terminal and not for a reader of
// the output.
std::FILE *results = stdout;

void out(const std::string &line)
{
    std::fputs((line + '\n').c_str(), results);
    std::fflush(results);
}

Document tallyJson(const Tally &tally)
{
    return {{"files", tally.files}, {"folders", tally.folders}, {"bytes", tally.bytes}};
}

std::string dumped(const Document &json)
{
    return json.dump(-1, ' ', false, Document::error_handler_t::replace);
}

QString tallyText(const Tally &tally)
{
    return QStringLiteral("%1 files, %2 folders, %3")
        .arg(tally.files)
        .arg(tally.folders)
        .arg(Estimate::sizeText(tally.bytes));
}

// The settings, with every account that was not asked for switched off, so
// that the run's own planning does the rest.
Document settingsFor(const Options &options)
{
    Document config;
    try {
        config = ConfigFile::read(options.configPath);
    } catch (const Error &error) {
        throw UsageError {QString::fromStdString(error.what())};
    }
    if (options.accounts.isEmpty())
        return config;
    try {
        // Every record an object with its wechat_id, or an Error naming it.
        ConfigFile::accounts(config, options.configPath);
        Document &users = config[Key::users];
        for (const QString &wanted : options.accounts) {
            bool found = false;
            for (const Document &record : users)
                found = found || ConfigFile::wechatId(record) == wanted.toStdString();
            if (!found)
                throw UsageError {
                    QStringLiteral("%1 has no account \"%2\"").arg(options.configPath, wanted)};
        }
        for (Document &record : users) {
            if (!options.accounts.contains(QString::fromStdString(ConfigFile::wechatId(record))))
                record[Key::isClean] = false;
        }
    } catch (const Error &error) {
        throw UsageError {QString::fromStdString(error.what())};
    }
    return config;
}

// The run's own checks of the settings name the record and member at fault.
void plan(CleaningRun &run, const Document &config, const QString &origin)
{
    try {
        run.plan(config);
    } catch (const Error &error) {
        throw UsageError {
            QStringLiteral("%1: %2").arg(origin, QString::fromStdString(error.what()))};
    }
    // The other accounts go on; these are left alone, whole.
    for (const std::string &line : run.refusedAccounts())
        say(QStringLiteral("not cleaned: %1").arg(QString::fromStdString(line)));
}

void report(const std::vector<CleanLedger::Account> &accounts, bool json)
{
    for (const CleanLedger::Account &account : accounts) {
        if (!json)
            out(account.id);
        for (int c = 0; c < 4; ++c) {
            const Tally &tally = account.categories[std::size_t(c)];
            if (json) {
                Document line = {{"account", account.id}, {"category", History::categoryName(c)}};
                line.update(tallyJson(tally));
                out(dumped(line));
            } else {
                out(QStringLiteral("  %1 %2")
                        .arg(QString::fromLatin1(History::categoryName(c)), -14)
                        .arg(tallyText(tally))
                        .toStdString());
            }
        }
    }
}

void reportTotal(const Tally &total, bool json, const std::vector<CleanLedger::Refusal> *refused)
{
    if (json) {
        Document line = {{"total", tallyJson(total)}};
        if (refused) {
            std::int64_t left = 0;
            for (const CleanLedger::Refusal &refusal : *refused)
                left += refusal.leftInPlace;
            line["refused"] = refused->size();
            line["left_in_place"] = left;
        }
        out(dumped(line));
    } else {
        out(QStringLiteral("total: %1").arg(tallyText(total)).toStdString());
    }
}

bool asked(const Tally &total)
{
    std::fprintf(stderr, "Move %lld files and %lld folders (%s) to the trash? [y/N] ",
                 static_cast<long long>(total.files), static_cast<long long>(total.folders),
                 Estimate::sizeText(total.bytes).toLocal8Bit().constData());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    const QString said = QString::fromLocal8Bit(answer.c_str()).trimmed().toLower();
    return said == QLatin1String("y") || said == QLatin1String("yes");
}

int cleanPlanned(const Options &options, CleaningRun &run, CleanLedger &ledger)
{
    const Tally planned = CleanLedger::total(ledger.planned());
    if (!options.yes) {
        if (!Terminal::isTerminal(stdin) || !Terminal::isTerminal(stderr))
            throw UsageError {QStringLiteral("clean asks before it moves anything; without a "
                                             "terminal to ask on, give --yes")};
        results = stderr;
        report(ledger.planned(), false);
        reportTotal(planned, false, nullptr);
        results = stdout;
        if (RunningClient::find())
            say(QStringLiteral("the client is running: what it holds open may be refused"));
        if (!asked(planned)) {
            say(QStringLiteral("nothing moved"));
            return Done;
        }
    }

    // The window's record, so that its undo undoes this clean; one that
    // cannot be started stops the run before anything moves.
    CleanRecord::Writer record(ProgramFiles::of(options.workingDir).cleanRecord());
    run.setRecord(&record);
    for (const std::unique_ptr<multiDeleteThread> &worker : run.workers())
        worker->setQuiet(true);
    ledger.watch();
    {
        ProgressBar bar(!options.quiet && Terminal::isTerminal(stderr),
                        planned.files + planned.folders, planned.bytes);
        run.setProgress(
            [&](int moved) { bar.show(moved, CleanLedger::total(ledger.moved()).bytes); });
        try {
            run.run();
        } catch (const Error &error) {
            say(QStringLiteral("nothing moved: %1").arg(QString::fromStdString(error.what())));
            return NothingMoved;
        }
    }
    record.finish();

    // Where the window shows why items stayed after its own cleans.
    if (!LastRefusals::write(ProgramFiles::of(options.workingDir).lastRefusals(), run.refusals()))
        say(QStringLiteral("the reasons for the refused items were not kept beside the record"));
    const std::vector<CleanLedger::Refusal> refused = ledger.refused();
    try {
        History::append(ProgramFiles::of(options.workingDir).history(),
                        History::entryNow(options.startedBy.toStdString(), ledger));
    } catch (const Error &error) {
        say(QStringLiteral("the history was not updated: %1")
                .arg(QString::fromStdString(error.what())));
    }
    const Tally moved = CleanLedger::total(ledger.moved());
    // Nobody watched a scheduled clean: what it did is told once, on the
    // desktop, when it did anything.
    if (options.startedBy == QLatin1String("schedule")) {
        if (const std::optional<QString> text = Notification::afterScheduledClean(
                moved.bytes, moved.files + moved.folders, refused.size()))
            Notifier::show(Notification::summary(), *text);
    }
    if (!options.quiet || options.json) {
        report(ledger.moved(), options.json);
        reportTotal(moved, options.json, &refused);
    }
    for (const CleanLedger::Refusal &refusal : refused) {
        say(QStringLiteral("refused in %1: %2 (%3 items left in place, this one included)")
                .arg(QString::fromStdString(refusal.account),
                     QString::fromStdString(refusal.reason))
                .arg(refusal.leftInPlace));
    }
    if (refused.empty())
        return Done;
    return moved.files + moved.folders > 0 ? SomeRefused : NothingMoved;
}

template<typename Body>
int guarded(Body body)
{
    try {
        return body();
    } catch (const UsageError &error) {
        say(error.message);
        return BadUsage;
    } catch (const Error &error) {
        say(QStringLiteral("nothing moved: %1").arg(QString::fromStdString(error.what())));
        return NothingMoved;
    }
}

} // namespace

void say(const QString &message)
{
    std::fprintf(stderr, "chatsweep-cli: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

int preview(const Options &options)
{
    return guarded([&] {
        const Document config = settingsFor(options);
        CleaningRun run;
        plan(run, config, options.configPath);
        const CleanLedger ledger(run, config);
        report(ledger.planned(), options.json);
        reportTotal(CleanLedger::total(ledger.planned()), options.json, nullptr);
        return int(Done);
    });
}

int clean(const Options &options)
{
    // The client keeps its files open and may be writing them: an
    // unattended clean leaves them for its next turn, and says so.
    if (options.startedBy == QLatin1String("schedule") && RunningClient::find()) {
        History::Entry skipped;
        skipped.when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        skipped.how = "schedule";
        skipped.note = "not run: the client was running, its files in use";
        try {
            History::append(ProgramFiles::of(options.workingDir).history(), skipped);
        } catch (const Error &error) {
            say(QString::fromStdString(error.what()));
        }
        if (!options.quiet)
            say(QString::fromStdString(skipped.note));
        return Done;
    }
    return guarded([&] {
        const Document config = settingsFor(options);
        CleaningRun run;
        plan(run, config, options.configPath);
        CleanLedger ledger(run, config);
        if (!run.needClean()) {
            if (options.json) {
                report(ledger.planned(), true);
                reportTotal(Tally(), true, nullptr);
            } else if (!options.quiet) {
                say(QStringLiteral("nothing to clean"));
            }
            return int(Done);
        }
        // A bin that runs full drops older items for good: a run that would
        // not fit does not start.
        if (const std::optional<BinShortfall> shortfall = run.shortfall()) {
            const QString drive = QString::fromStdString(shortfall->drive);
            say(shortfall->kind == BinShortfall::Kind::NoBin
                    ? QStringLiteral("nothing moved: %1 has no trash to move to").arg(drive)
                    : QStringLiteral("nothing moved: the trash of %1 cannot take %2 more")
                          .arg(drive, Estimate::sizeText(shortfall->needed)));
            return int(NothingMoved);
        }
        return cleanPlanned(options, run, ledger);
    });
}

} // namespace Console
