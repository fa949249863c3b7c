#pragma once

#include <cstdint>
#include <string>

#include "reparsetag.h"

// What stands between the shell's calls and the user on Windows: links told
// by their reparse tag, and no dialog of the shell ever put to the user
// while we call it.

// What the item at `path` (as the shell takes it) is: a link or junction
// told by its reparse tag, an ordinary item (a cloud file among them),
// nothing, or Unreadable when its attributes or tag could not be read for
// another reason than its absence, with the Win32 code in `error`
// (reparsetag.h).
ReparseTag::Kind kindAt(const std::wstring &path, std::uint32_t &error);

// True when another program holds the file or folder at `path` open so that
// it cannot be moved (a sharing or lock violation); false when it could be
// opened for moving, or for any other failure.
bool inUseAt(const std::wstring &path);

// For as long as it lives, every dialog that the shell opens on this thread
// (above all "cannot recycle this, delete it for good?") is answered "No"
// before it is shown, whatever its default button.  Our calls ask for no
// dialog at all, so any that comes is one the shell insists on, and "No" is
// the only answer that never loses a file.  Not nestable across threads:
// one per call, on the calling thread.
class NoDialogs
{
public:
    NoDialogs();
    ~NoDialogs();
    NoDialogs(const NoDialogs &) = delete;
    NoDialogs &operator=(const NoDialogs &) = delete;

    // False when the hook could not be set: then the call must not be made
    // where a dialog could offer to delete for good.
    bool active() const;
    // How many dialogs were answered "No" since the last take.
    int takeAnswered();

private:
    bool m_owner = false; // this one set the thread's hook
};
