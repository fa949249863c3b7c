#include "cleanjob.h"

#include <cstdio>
#include <exception>

#include "cleaningrun.h"
#include "cleanledger.h"
#include "cleanrecord.h"
#include "error.h"
#include "history.h"
#include "lastrefusals.h"
#include "programfiles.h"
#include "runprogress.h"

namespace {

// Thrown from the scan's heartbeat once a stop is asked for before anything
// moves; never leaves run().
struct StoppedEarly
{
};

// Moves the planned items, each noted for the undo; what moved before a
// failure is in the record and the reasons are kept, then the failure goes on.
void moveRecorded(CleaningRun &run, const ProgramFiles &files, CleanJob::Outcome &outcome)
{
    // A record that cannot be started stops the run before anything moves.
    CleanRecord::Writer record(files.cleanRecord());
    run.setRecord(&record);
    std::exception_ptr failure;
    try {
        outcome.lockedOut = !run.run();
    } catch (...) {
        failure = std::current_exception();
    }
    record.finish();
    // The other instance's run is under way: what it keeps is its own.
    if (outcome.lockedOut && !failure)
        return;
    // Why items stayed, where the window can read it again: standard output
    // is seen by no one on Windows.  Not written, the reasons are still on
    // standard output and the status line still says how many stayed.
    LastRefusals::write(files.lastRefusals(), run.refusals());
    outcome.moved = run.moved();
    outcome.alreadyGone = run.alreadyGone();
    outcome.freed = run.freed();
    outcome.stopped
        = run.stopped() && run.moved() + run.alreadyGone() < run.totalFiles() + run.totalDirs();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

bool CleanJob::undoable(const QString &record)
{
    bool any = false;
    try {
        CleanRecord::forEach(record, [&any](const CleanRecord::Entry &) {
            any = true;
            return false;
        });
    } catch (const Error &error) {
        // An unreadable record cannot be undone either.
        std::fprintf(stderr, "chatsweep: the clean record cannot be read: %s\n", error.what());
    }
    return any;
}

bool CleanJob::undoableAtGlance(const QString &record)
{
    try {
        return CleanRecord::hasEntries(record);
    } catch (const Error &error) {
        std::fprintf(stderr, "chatsweep: the clean record cannot be read: %s\n", error.what());
        return false;
    }
}

CleanJob::Outcome CleanJob::run(const QString &workingDir, RunProgress &progress)
{
    using Kind = Outcome::Kind;
    Outcome outcome;
    const ProgramFiles &files = ProgramFiles::of(workingDir);
    try {
        CleaningRun run;
        bool moving = false;
        // The scan, the bin's room and the sizes are read in steps; a stop
        // between them leaves everything where it is.
        run.setHeartbeat([&progress, &moving] {
            if (!moving && progress.stopAsked.load())
                throw StoppedEarly();
        });
        outcome.config = ConfigFile::read(files.configFile());
        run.plan(outcome.config);
        outcome.refusedAccounts = run.refusedAccounts();
        for (const std::string &line : outcome.refusedAccounts)
            std::fprintf(stderr, "chatsweep: not cleaned: %s\n", line.c_str());
        if (!run.needClean()) {
            outcome.kind = Kind::NothingToClean;
            return outcome;
        }
        // A bin that runs full drops older items for good: a run that would
        // not fit does not start.
        outcome.shortfall = run.shortfall();
        if (outcome.shortfall) {
            outcome.kind = Kind::NoRoom;
            return outcome;
        }
        outcome.totalFiles = run.totalFiles();
        outcome.totalDirs = run.totalDirs();
        // What the run moves and refuses, for the history of cleans.
        CleanLedger ledger(run, outcome.config, [&progress, &moving] {
            if (!moving && progress.stopAsked.load())
                throw StoppedEarly();
        });
        if (progress.stopAsked.load())
            throw StoppedEarly();
        ledger.watch();
        progress.bytesTotal.store(CleanLedger::total(ledger.planned()).bytes);
        progress.total.store(outcome.totalFiles + outcome.totalDirs);
        run.setProgress([&progress, &run](int handled) {
            progress.bytesDone.store(run.freed().bytes);
            progress.done.store(handled);
            if (progress.afterEachItem)
                progress.afterEachItem(handled);
        });
        run.setStopAsked([&progress] { return progress.stopAsked.load(); });
        moving = true;
        outcome.kind = Kind::Ran;
        moveRecorded(run, files, outcome);
        if (!outcome.lockedOut) {
            outcome.refused = ledger.refused();
            try {
                History::append(files.history(), History::entryNow("window", ledger));
            } catch (const Error &error) {
                // Not the clean's failure: said where the workers say theirs.
                std::printf("%s\n", error.what());
                std::fflush(stdout);
                outcome.historyKept = false;
            }
        }
    } catch (const StoppedEarly &) {
        outcome.kind = Kind::StoppedBeforeMoving;
    } catch (const std::exception &error) {
        outcome.kind = Kind::Failed;
        outcome.why = error.what();
    } catch (...) {
        outcome.kind = Kind::Failed;
        outcome.why = "unknown failure";
    }
    outcome.undoable = undoable(files.cleanRecord());
    return outcome;
}
