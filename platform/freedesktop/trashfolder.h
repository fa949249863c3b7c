#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <sys/types.h>

#include "uniquefd.h"

// One freedesktop.org trash folder, found or created, checked, and opened:
// its files/ and info/ folders stay open so that every move into it works
// relative to them, with no path lookup of the trash itself per item.
class TrashFolder
{
public:
    // The home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash when that is
    // unset or not absolute), created with its parents; the folders it
    // creates get mode 0700.  Throws Error when it cannot be made or opened.
    static std::unique_ptr<TrashFolder> openHome();
    // Where the home trash is, or would be; throws Error when neither
    // XDG_DATA_HOME nor HOME (nor the user database) gives an absolute path.
    static std::string homePath();
    // `path` with every link resolved, or empty when it cannot be: how the
    // trash and the undo tell that two names lead to one account folder.
    static std::string realPath(const std::string &path);

    // The trash of the file system `device` whose top folder is `topdir`:
    // $topdir/.Trash/$uid when .Trash is a real folder (not a link) with the
    // sticky bit, else $topdir/.Trash-$uid.  Each is created when missing and
    // used only when it is a real folder owned by `uid` on `device`.  Throws
    // Error, naming both, when neither can be used.
    static std::unique_ptr<TrashFolder> openTop(const std::string &topdir, dev_t device, uid_t uid);

    ~TrashFolder() = default;
    TrashFolder(const TrashFolder &) = delete;
    TrashFolder &operator=(const TrashFolder &) = delete;

    const std::string &path() const { return m_path; }
    // Empty for the home trash, whose Path= lines are absolute.
    const std::string &topdir() const { return m_topdir; }
    dev_t device() const { return m_device; }
    int filesFd() const { return m_files.get(); }
    int infoFd() const { return m_info.get(); }
    // The longest name the file system takes in files/ and info/.
    std::size_t nameMax() const { return m_nameMax; }

private:
    TrashFolder() = default;
    // Opens (creating when missing) files/ and info/ below the open folder
    // `folder`, which this object takes over.
    void openParts(int folder, bool requireOwner, uid_t uid);

    std::string m_path;
    std::string m_topdir;
    dev_t m_device = 0;
    UniqueFd m_files;
    UniqueFd m_info;
    std::size_t m_nameMax = 255;
};
