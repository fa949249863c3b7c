#pragma once

#include <string>

#include <QString>

#include "undorun.h"

struct RunProgress;

// The whole of one undo press without the window, on whatever thread calls
// run(): the window starts it on a thread of its own and shows how it ended.
namespace UndoJob {

struct Outcome
{
    enum class Kind {
        Failed, // the record could not be read or updated: `why`
        NothingToUndo,
        StoppedBeforeMoving, // stopped while weighing the items
        Ran, // the items had their turn, or some of them (summary.stopped)
    };
    Kind kind = Kind::Failed;
    std::string why;
    UndoRun::Summary summary;
    // The record at its end still holds something to undo.
    bool undoable = false;
};

// Puts back what the last clean of the program in `workingDir` moved, only
// below the account folders its config.json names (none when it cannot be
// read).  The items are weighed first, so that `progress` has bytes as well
// as counts; its stopAsked ends the undo after the item in hand, leaving the
// rest in the record.  Never throws: a failure is an Outcome.
Outcome run(const QString &workingDir, RunProgress &progress);

} // namespace UndoJob
