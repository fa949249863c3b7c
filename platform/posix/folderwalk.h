#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "uniquefd.h"

// The file-system rules that the sizes, the item folders, the trash and the
// undo share.

enum class MissingFolder {
    Fail, // a missing folder fails the walk with ENOENT
    Make, // a missing folder is made (mode 0777 less the umask) and entered
};

// Walks down from the open folder `from` (taken over) through `below`, its
// components joined by '/', each opened from the one above without
// following a link, so that nothing swapped in on the way leads elsewhere.
// An empty `below` gives `from` back.
//
// Returns the open folder, or an invalid descriptor with errno set: ELOOP
// where a link stands on the way, ENOTDIR where something else than a folder
// does, ENOENT where nothing does, EINVAL for a component that is not a plain
// name ("", ".", "..").  `reached` gains "/<component>" for each component
// tried, so that after a failure it names the one that failed.
UniqueFd walkDown(UniqueFd from, std::string_view below, std::string &reached,
                  MissingFolder missing = MissingFolder::Fail);

// The status of `name` in the open folder `at` (or AT_FDCWD), a link taken
// as itself: true when something stands there, false when nothing does.
// Any other failure throws Error "cannot read the status of <shown>: ...".
bool statusAt(int at, const std::string &name, struct stat &st, const std::string &shown);
