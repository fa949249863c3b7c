#pragma once

#include <chrono>
#include <string>
#include <vector>

// A clean stopped between writing an item's info file and moving the item
// leaves an info file whose item never came: the trash lists it as an entry
// that cannot be restored.  These are found and removed.
namespace TrashOrphans {

// How old an info file must be before it is taken for an orphan: a clean
// writes it a moment before its item moves, and a clean of another copy of
// the program (another program folder, another lock) may be under way.
constexpr std::chrono::seconds settledAge = std::chrono::minutes(10);

// Removes every info file, in the trashes that items of `accountFolders`
// (native bytes, absolute) go to, whose Path= lies below one of those
// folders, whose item is absent from the trash's files/ folder, and which
// is at least `minAge` old (younger ones may belong to a move under way).
// Returns how many were removed; never throws, and never touches anything
// but such info files.  Where the platform keeps no info files of ours,
// does nothing.
int sweep(const std::vector<std::string> &accountFolders, std::chrono::seconds minAge);

} // namespace TrashOrphans
