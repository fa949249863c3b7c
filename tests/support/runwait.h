#pragma once

#include <QtTest>

#include "mainwindow.h"

// A press on the clean or undo label starts the work on a thread of its own
// and returns at once: waits, letting events through, until it has ended and
// its outcome is on show.  False when it is still running after `ms`.
inline bool waitForRun(const MainWindow &window, int ms = 30000)
{
    return QTest::qWaitFor([&window] { return !window.running(); }, ms);
}
