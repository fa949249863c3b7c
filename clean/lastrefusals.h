#pragma once

#include <string>
#include <vector>

#include <QString>

// Why the last clean left items where they were: one line per account whose
// batch stopped early, naming the item and the reason (in use, a link, a
// path too long, a dialog answered "No").  Kept beside the record of the
// last clean (ProgramFiles::lastRefusals), since a Windows program's
// standard output is seen by no one; the window can show it from there.
namespace LastRefusals {

// Replaces the file with `lines`, or removes it when there are none, so that
// it always speaks of the last clean.  False when it cannot be written.
bool write(const QString &path, const std::vector<std::string> &lines);

// The lines of the file; empty when there is none or it cannot be read.
std::vector<std::string> read(const QString &path);

} // namespace LastRefusals
