#pragma once

// Renames `fromName` in the folder `from` to `name` in the folder `dir` unless
// something of that name is already there, on file systems with and without
// RENAME_NOREPLACE.  Returns 0 or the error number (EEXIST when taken).  Both
// the move into the trash and the move back out of it go through here.
int renameNoReplace(int from, const char *fromName, bool isFolder, int dir, const char *name);
