// undo and history: the window's undo of the last clean, and the cleans
// kept in the history, newest first.

#include "console.h"

#include <cstdio>
#include <string>

#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "history.h"
#include "programfiles.h"
#include "progressbar.h"
#include "terminal.h"
#include "undorun.h"

namespace Console {

namespace {

void out(const std::string &line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int undo(const Options &options)
{
    UndoRun undo(ProgramFiles::of(options.workingDir).cleanRecord());
    // Items go back only below an account folder that the settings name;
    // unreadable settings name none, and the items stay in the bin.
    std::vector<std::string> accounts;
    try {
        accounts = UndoRun::accountFoldersOf(
            ConfigFile::read(ProgramFiles::of(options.workingDir).configFile()));
    } catch (const Error &) { }
    undo.setAccountFolders(accounts.empty() ? std::vector<std::string> {std::string()} : accounts);
    try {
        undo.load();
    } catch (const Error &error) {
        say(QStringLiteral("the record of the last clean cannot be read: %1")
                .arg(QString::fromStdString(error.what())));
        return BadUsage;
    }
    if (undo.total() == 0) {
        if (!options.quiet)
            say(QStringLiteral("no clean to undo"));
        return Done;
    }
    UndoRun::Summary summary;
    {
        ProgressBar bar(!options.quiet && Terminal::isTerminal(stderr), undo.total(), 0);
        undo.setProgress([&bar](int handled) { bar.show(handled, 0); });
        try {
            summary = undo.run();
        } catch (const Error &error) {
            say(QStringLiteral("the undo stopped: %1").arg(QString::fromStdString(error.what())));
            return NothingMoved;
        }
    }
    const int back = summary.files + summary.folders;
    const int left = summary.placeTaken + summary.notInTrash + summary.failed;
    if (!options.quiet) {
        out(QStringLiteral("put back %1 files and %2 folders")
                .arg(summary.files)
                .arg(summary.folders)
                .toStdString());
    }
    if (summary.placeTaken > 0)
        say(QStringLiteral("%1 items not put back: their place is taken").arg(summary.placeTaken));
    if (summary.notInTrash > 0)
        say(QStringLiteral("%1 items not put back: no longer in the trash")
                .arg(summary.notInTrash));
    if (summary.failed > 0)
        say(QStringLiteral("%1 items could not be moved back; undo again to retry")
                .arg(summary.failed));
    if (left == 0)
        return Done;
    return back > 0 ? SomeRefused : NothingMoved;
}

int history(const Options &options)
{
    std::vector<History::Entry> entries;
    try {
        entries = History::read(ProgramFiles::of(options.workingDir).history());
    } catch (const Error &error) {
        say(QString::fromStdString(error.what()));
        return BadUsage;
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (options.json) {
            out(History::lineFor(*it));
            continue;
        }
        const Tally total = CleanLedger::total(it->moved);
        out(QStringLiteral("%1  %2  moved %3 files, %4 folders, %5; %6 refused")
                .arg(QString::fromStdString(it->when), QString::fromStdString(it->how))
                .arg(total.files)
                .arg(total.folders)
                .arg(Estimate::sizeText(total.bytes))
                .arg(it->refused.size())
                .toStdString());
        if (!it->note.empty())
            out("    " + it->note);
        for (const CleanLedger::Refusal &refusal : it->refused) {
            out(QStringLiteral("    refused in %1: %2 (%3 items left in place, this one included)")
                    .arg(QString::fromStdString(refusal.account),
                         QString::fromStdString(refusal.reason))
                    .arg(refusal.leftInPlace)
                    .toStdString());
        }
    }
    return Done;
}

} // namespace Console
