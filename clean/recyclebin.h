#pragma once

#include <memory>
#include <string>

// Moves files and folders to the desktop's recycle bin, so that every item can
// be put back from there.  On freedesktop.org desktops this is the Trash of
// the Trash specification 1.0 (the home trash, or the top-directory trash of
// another file system); elsewhere the system's own recycle bin.
//
// An object caches what it has learnt about each file system's trash folder;
// keep one for a whole run.  Not thread-safe.
class RecycleBin
{
public:
    RecycleBin();
    ~RecycleBin();
    RecycleBin(const RecycleBin &) = delete;
    RecycleBin &operator=(const RecycleBin &) = delete;

    // Moves the file, folder (with its contents) or symbolic link (the link
    // itself) at `path` to the recycle bin and returns when that is done.
    // `path` is absolute, in the platform's native encoding (bytes on Unix,
    // UTF-8 elsewhere); a trailing slash names the folder itself.  Throws
    // Error, whose message names the path and holds the platform's text,
    // when the move is refused; the item is then left where it was.  It never
    // copies and never deletes: on freedesktop systems an item on another
    // file system goes to that file system's own trash, and one that could
    // only be moved by copying (or whose file system has no usable trash) is
    // refused.
    void moveToTrash(const std::string &path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
