#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binspace.h"
#include "itemlist.h"

// Where a moved item now lies, so that a record of the run can point at it.
struct Trashed
{
    // The item in the recycle bin: on freedesktop systems the path of
    // files/<name> in the trash it went to.  Empty where the platform does
    // not say.
    std::string file;
    // Its info file (info/<name>.trashinfo); empty where the platform keeps
    // none that we write.
    std::string info;
    // The item was no longer there when its turn came (removed since the
    // scan): nothing moved, and nothing of the user's was lost by us.
    bool gone = false;
};

// Moves files and folders to the desktop's recycle bin, so that every item can
// be put back from there.  On freedesktop.org desktops this is the Trash of
// the Trash specification 1.0 (the home trash, or the top-directory trash of
// another file system); elsewhere the system's own recycle bin.
//
// An object caches what it has learnt about each file system's trash folder
// (and the folder it last moved from); keep one for a whole run.  Not
// thread-safe.
class RecycleBin
{
public:
    RecycleBin();
    ~RecycleBin();
    RecycleBin(const RecycleBin &) = delete;
    RecycleBin &operator=(const RecycleBin &) = delete;

    // Moves one item that the scan found below an account folder.  The
    // account folder may be a link; below it nothing is followed: each
    // folder on the way is opened from the one above without following a
    // link (a link there refuses the move), and a link as the item itself
    // is moved as the link.  So a folder swapped for a link after the scan
    // cannot lead the move elsewhere.  An item that is no longer there, or
    // whose folder below the account folder is gone, moves nothing and comes
    // back as `gone` where the platform can tell (the freedesktop trash).
    // Throws Error as the path form does.
    Trashed moveToTrash(const Item &item);

    // Opens the account folder `account` (native bytes, as the items of its
    // lists name it) and holds it, where the platform can: call it before
    // the account is scanned and again after.  Its items then move from the
    // folder held, and an item whose account folder no longer leads there
    // (swapped for a link or another folder since) is refused, never
    // followed.  Throws Error when the second call finds another folder
    // than the first; a folder that cannot be opened is not held.
    void holdAccountFolder(const std::string &account);

    // Moves the file, folder (with its contents) or symbolic link (the link
    // itself) at `path` to the recycle bin and returns when that is done.
    // `path` is absolute, in the platform's native encoding (bytes on Unix,
    // UTF-8 elsewhere), and resolved as given, links on the way included; a
    // trailing slash names the folder itself.  Throws Error, whose message
    // names the path and holds the platform's text, when the move is
    // refused; the item is then left where it was.  It never copies and
    // never deletes: on freedesktop systems an item on another file system
    // goes to that file system's own trash, and one that could only be moved
    // by copying (or whose file system has no usable trash) is refused.
    Trashed moveToTrash(const std::string &path);

    // Called after each item of a batch has moved, in order, with where it
    // now lies (or that it was already gone); `folder` tells which of the
    // two lists it came from.
    using Moved = std::function<void(const Item &item, bool folder, const Trashed &where)>;

    // Called just before an item moves, with whether it is a folder item
    // (from a batch's folders, a link among them included, or a folder
    // itself) and where it will lie where the platform knows that
    // beforehand: in the freedesktop trash once the item's info file exists
    // (what it throws stops that move: the info file is taken away again,
    // the item stays where it is, and the Item form of moveToTrash, and so
    // moveBatch, throws it on).  On Windows, with IFileOperation, as the
    // shell announces the item, with `where` empty (the bin names the place
    // only afterwards); what it throws ends the batch before the item moves.
    // Where items go one by one through SHFileOperationW it is never called,
    // and `moved` is all there is.
    using Moving = std::function<void(const Item &item, bool folder, const Trashed &where)>;
    void setBeforeMove(Moving moving) { m_beforeMove = std::move(moving); }

    // Moves the items of `files`, then those of `folders`, in order, each as
    // the Item form of moveToTrash would, in one go where the system allows
    // it (on Windows, one shell operation), and calls `moved` after each.
    // Throws Error for the first item that does not move, or with what
    // `moved` threw: the items before it have moved and been reported, that
    // one and the ones after it stay where they are.
    void moveBatch(const ItemList &files, const ItemList &folders, const Moved &moved);

    // Before a run: the first drive whose recycle bin cannot take its share of
    // the items of `lists` (files, and folders with their contents) without
    // dropping anything for good, or that has no bin.  Nothing when all fit,
    // which is always so where the bin has no size limit.  `heartbeat` is
    // called every few hundred entries while sizes are counted.  An item
    // whose path the bin cannot take is left out (the move refuses it in its
    // turn); throws Error only when the size of an item cannot be read.
    std::optional<BinShortfall> shortfallFor(const std::vector<const ItemList *> &lists,
                                             const std::function<void()> &heartbeat = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
    Moving m_beforeMove;
    // While moveBatch moves the folders' list.
    bool m_inFolderList = false;
};
