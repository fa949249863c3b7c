#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "cleanledger.h"
#include "estimate.h"
#include "refusal.h"

class QFontMetrics;

// What one clean did, as the user is told it: only what was tried counts.
struct CleanOutcome
{
    Tally moved; // files and folders that went to the Recycle Bin
    int gone = 0; // no longer there when their turn came
    // Never tried: each refused item ends its account's batch, and the
    // items after it stay where they are without being tried.
    int untried = 0;
    // One per account whose batch ended early, in account order.
    std::vector<CleanLedger::Refusal> refused;
};

// The status line's summary of a clean and the list behind "详情".  `shown`
// turns a source text into the text shown, in the window's language
// (Window::shown); the texts are the main window's.
namespace CleanSummary {

using Shown = std::function<QString(const char *source)>;

// Fits a line made of `prefix` and then `path` into the status line, by
// shortening the path in its middle; what it returns is the whole line.
using FitLine = std::function<QString(const QString &prefix, const QString &path)>;

// The user's words for why an item stayed, blaming the side that refused.
QString reasonText(RefusalKind kind, const Shown &shown);

struct Text
{
    QString text;
    bool warning = false; // something stayed; else the success style
};

// The summary: what moved, what stayed and how many were never tried, what
// was already gone, then the first refused item's reason and path on a
// line of its own (fitted by `fit`).
Text of(const CleanOutcome &outcome, const Shown &shown, const FitLine &fit);

// `prefix` followed by `path`, the path shortened in the middle (Qt's
// ElideMiddle) so that the line is at most `width` pixels wide in `metrics`;
// the path whole when it fits.  Where the prefix leaves less than half the
// line, the path goes on a line of its own, shortened to the whole width.
QString fitted(const QString &prefix, const QString &path, const QFontMetrics &metrics, int width);

// Every refused item of `refused`, one block each: its account, its path and
// the reason in the user's words, then the platform's own text.  Empty when
// there are none.
QString detailsText(const std::vector<CleanLedger::Refusal> &refused, const Shown &shown);

// A refused item's path as the user reads it, from the native bytes kept.
QString itemText(const std::string &item);

} // namespace CleanSummary
