#pragma once

#include <string>
#include <vector>

#include <QString>

#include "cleanledger.h"

// The history of cleans: one JSON line per clean, appended to a file beside
// the clean record, so that an administrator can collect it and the user can
// see what went and what was refused.  A torn last line (a power cut in the
// middle of an append) is skipped on reading and never glued to the next
// entry; the file is kept under a size bound by dropping the oldest entries.
namespace History {

struct Entry
{
    std::string when; // UTC, ISO 8601 to the second
    std::string how; // "window", "console" or "schedule"
    std::vector<CleanLedger::Account> moved;
    std::vector<CleanLedger::Refusal> refused;
    // Why a clean that was due did not run (a scheduled one while the client
    // was running); empty for one that ran.
    std::string note;
};

// Past this size an append drops the oldest entries, keeping about three
// quarters of it.
constexpr qint64 defaultBound = 1024 * 1024;

// An entry for a clean that ended now.
Entry entryNow(const std::string &how, const CleanLedger &ledger);

// Appends `entry` as one line.  When the file then exceeds `bound`, it is
// rewritten whole (through a temporary file, so a failure leaves the old
// one) with the newest entries only.  Throws Error when it cannot be
// written.
void append(const QString &path, const Entry &entry, qint64 bound = defaultBound);

// The entries, oldest first; lines that are torn or not entries are
// skipped.  Empty when there is no file; throws Error when there is one that
// cannot be read.
std::vector<Entry> read(const QString &path);

// One entry as its line, without the line break, and back; fromLine throws
// Error for a line that is not one.
std::string lineFor(const Entry &entry);
Entry fromLine(const std::string &line);

// The names of the categories in lines and reports: "picture_cache",
// "files", "pictures", "videos".
const char *categoryName(int category);

} // namespace History
