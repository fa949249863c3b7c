#pragma once

#include <atomic>
#include <functional>

#include <QtGlobal>

// How far a clean or an undo on a thread of its own has got, for a window to
// read a few times a second rather than be told of every item.  The work
// writes the counts; whoever shows them only reads.  The one thing the other
// side writes is stopAsked.
struct RunProgress
{
    // Items handled so far (moved, put back, or found already gone) of the
    // total, and their bytes.  The totals stay 0 while the work still finds
    // out what it has to do.
    std::atomic<int> done {0};
    std::atomic<int> total {0};
    std::atomic<quint64> bytesDone {0};
    std::atomic<quint64> bytesTotal {0};
    // Set to stop the work after the item in hand: what has moved stays
    // moved, the rest stays where it is.
    std::atomic<bool> stopAsked {false};
    // Called on the work's thread after each item is counted, before a stop
    // is looked at; set before the work starts.  For tests and benchmarks
    // that act at a chosen item.
    std::function<void(int done)> afterEachItem;
};
