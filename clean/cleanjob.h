#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "binspace.h"
#include "cleanledger.h"
#include "configfile.h"
#include "estimate.h"

struct RunProgress;

// The whole of one clean press without the window, from reading the
// settings to the history of cleans, on whatever thread calls run(): the
// window starts it on a thread of its own and shows how it ended.
namespace CleanJob {

struct Outcome
{
    enum class Kind {
        Failed, // why says what; nothing moved unless `moved` says so
        NothingToClean,
        NoRoom, // the bin cannot take the run: `shortfall`; nothing moved
        StoppedBeforeMoving, // stopped while still finding the items
        Ran, // the items had their turn, or some of them when `stopped`
    };
    Kind kind = Kind::Failed;
    std::string why;
    Document config; // as read, when it could be
    std::vector<std::string> refusedAccounts;
    std::optional<BinShortfall> shortfall;
    int totalFiles = 0;
    int totalDirs = 0;
    int moved = 0;
    int alreadyGone = 0;
    Tally freed; // what moved, weighed before the move
    bool stopped = false; // a stop came before every item had its turn
    bool lockedOut = false; // another instance held the lock: nothing moved
    // One per account whose batch ended at a refused item, in account order.
    std::vector<CleanLedger::Refusal> refused;
    // False when the history could not take this clean: its last entry is
    // another clean's.
    bool historyKept = true;
    // The record at its end holds something to undo (this run's or, when
    // nothing moved, the last one's).
    bool undoable = false;
};

// Reads config.json of the program in `workingDir`, scans every enabled
// account, checks the bin has room, then moves the items with their record,
// writes why items stayed and appends the clean to the history.  The counts
// of `progress` follow the moves; its stopAsked ends the scan (nothing moved)
// or the moves after the item in hand.  Never throws: a failure is an
// Outcome.
Outcome run(const QString &workingDir, RunProgress &progress);

// Whether the clean record at `record` holds an item to put back; false, with
// the reason on standard error, when it cannot be read.  Reads the whole
// record (for its notes of items put back): not for the GUI thread.
bool undoable(const QString &record);

// The same at a glance, reading no further than the record's first item, for
// the window's start-up: a record of a million items takes seconds to read
// whole.  May say true for a record that an undo killed midway left with
// every item put back; the undo then finds nothing to do and says so.
bool undoableAtGlance(const QString &record);

} // namespace CleanJob
