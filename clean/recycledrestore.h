#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "trashrestore.h"

// The Windows Recycle Bin in reverse.  The clean records the item the shell
// reported after recycling it: its file in the bin, "$R…" beside an "$I…"
// file that holds the original path.  Putting it back moves that file to the
// original place through the shell and then removes its "$I…" partner.  The
// decisions are made here, over the few shell operations below, so that
// they can be tried anywhere; platform/windows/trashrestore.cpp gives the real ones.
class RecycledShell
{
public:
    virtual ~RecycledShell() = default;
    // Paths are UTF-8 with backslashes.  Each throws Error when it cannot
    // tell or do what it is asked.
    virtual bool exists(const std::string &path) = 0;
    // A symbolic link, junction or other reparse point (which `path` must
    // name as existing).
    virtual bool isLink(const std::string &path) = 0;
    virtual void makeFolder(const std::string &path) = 0;
    // The whole file, or nothing when it is not there.
    virtual std::optional<std::string> readFile(const std::string &path) = 0;
    // Moves the item at `from` into the folder `folder` as `name` without
    // replacing anything there; returns the name it got, which differs from
    // `name` only when something took that name at the last moment.
    virtual std::string moveInto(const std::string &from, const std::string &folder,
                                 const std::string &name)
        = 0;
    virtual void remove(const std::string &path) = 0;
    // The "$R…" items of the bin that an item at `path` goes to (its
    // drive's, the current user's), as full paths; none when there is no
    // such bin.
    virtual std::vector<std::string> binItems(const std::string &path) = 0;
};

class RecycledTrashRestore : public TrashRestore
{
public:
    explicit RecycledTrashRestore(std::unique_ptr<RecycledShell> shell);
    Outcome putBack(const CleanRecord::Entry &entry, std::string &why) override;

    // The original path held by the bytes of an "$I…" file (format 1 of
    // Windows Vista to 8, or format 2 of Windows 10 and later), or nothing
    // when they are not one.
    static std::optional<QString> originalPath(const std::string &info);

private:
    // Checks the folders from below the account folder down to `folder`,
    // making the missing ones again: false when one is a link, which the
    // clean would not have passed either.
    bool placeReady(const std::string &root, const std::string &folder);
    // For a line written before its item moved: the "$R…" item whose "$I…"
    // file names the item's place, the latest deleted where several do.
    std::optional<std::string> foundInBin(const std::string &original);

    std::unique_ptr<RecycledShell> m_shell;
};
