// The freedesktop.org Trash in reverse: the item is renamed from the trash's
// files/ folder to its original place, which must be free, and only then is
// its info file removed.  Whatever goes wrong, the item is either back with
// its info file gone, or still in the trash with its info file.

#include "trashrestore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folderwalk.h"
#include "noreplace.h"
#include "trashfolder.h"
#include "trashinfo.h"

namespace {

using Outcome = TrashRestore::Outcome;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool isBelow(const std::string &path, const std::string &folder)
{
    return !folder.empty() && path.size() > folder.size() + 1
        && path.compare(0, folder.size(), folder) == 0
        && (folder == "/" || path[folder.size()] == '/');
}

// No "", "." or ".." component: the path names one place by its text.
bool isPlain(const std::string &path)
{
    std::size_t pos = 1;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..")
            return false;
        pos = end + 1;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0                ? std::string("/")
        : slash == std::string::npos ? std::string()
                                     : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// The original parent folder, opened as the move opened it: the account
// folder may be a link, nothing below it may.  Folders missing below the
// account folder are made again, never through a link, so the item finds
// its place.  Sets errno when it fails.
UniqueFd openParent(const CleanRecord::Entry &entry)
{
    const std::string parent = folderOf(entry.original);
    const std::string &root = entry.root;
    const bool below = !root.empty() && entry.original.size() > root.size() + 1
        && entry.original.compare(0, root.size(), root) == 0 && entry.original[root.size()] == '/';
    if (!below)
        return UniqueFd(open(parent.c_str(), folderFlags | O_NOFOLLOW));
    std::string reached = root;
    const std::string_view down = parent.size() > root.size()
        ? std::string_view(parent).substr(root.size() + 1)
        : std::string_view();
    return walkDown(UniqueFd(open(root.c_str(), folderFlags)), down, reached, MissingFolder::Make);
}

// The info file describes our item: the home trash stores the absolute path
// as the clean named it (perhaps through the account folder's link), a
// top-directory trash the real path below its top folder `top`.
bool describes(const std::string &stored, const std::string &original, const std::string &real,
               const std::string &top)
{
    if (stored.empty())
        return false;
    if (stored[0] == '/')
        return stored == TrashInfo::encodePath(original) || stored == TrashInfo::encodePath(real);
    if (top.empty() || !isBelow(real, top))
        return false;
    return stored == TrashInfo::encodePath(real.substr(top == "/" ? 1 : top.size() + 1));
}

// The top folder of a top-directory trash ($top/.Trash/$uid or
// $top/.Trash-$uid); empty for any other trash.
std::string topOfTrash(const std::string &trashPath)
{
    const std::string name = nameOf(trashPath);
    const std::string up = folderOf(trashPath);
    if (name.rfind(".Trash-", 0) == 0)
        return up;
    if (nameOf(up) == ".Trash")
        return folderOf(up);
    return {};
}

class FreedesktopTrashRestore : public TrashRestore
{
public:
    Outcome putBack(const CleanRecord::Entry &entry, std::string &why) override
    {
        // The trash names an item's place before it moves, so a line without
        // one comes from elsewhere: nothing to find it by.
        if (entry.pending()) {
            struct stat place;
            return lstat(entry.original.c_str(), &place) == 0
                    && S_ISDIR(place.st_mode) == entry.folder
                ? Outcome::InPlace
                : Outcome::NotInTrash;
        }
        const std::string filesPath = folderOf(entry.location);
        const std::string inTrash = nameOf(entry.location);
        if (nameOf(filesPath) != "files" || inTrash.empty() || entry.original.empty()
            || entry.original[0] != '/') {
            why = "not an item of a trash: " + entry.location;
            return Outcome::Failed;
        }
        // Only below the account folder the item came from, named by the
        // settings, and by a path without detours.
        if (!isBelow(entry.original, entry.root) || !isPlain(entry.original) || !isPlain(entry.root)
            || entry.root == "/") {
            why = "not an item below its account folder: " + entry.original;
            return Outcome::Failed;
        }
        // Items come in runs of one account folder: resolved once a run.
        if (entry.root != m_root) {
            m_root = entry.root;
            m_realRoot = TrashFolder::realPath(entry.root);
            m_named = m_accounts.empty();
            for (const std::string &account : m_accounts)
                m_named = m_named
                    || (!m_realRoot.empty() && TrashFolder::realPath(account) == m_realRoot);
        }
        const std::string &realRoot = m_realRoot;
        if (!m_named) {
            why = "not in an account folder of the settings: " + entry.original;
            return Outcome::Failed;
        }
        const std::string real = realRoot.empty()
            ? entry.original
            : realRoot + entry.original.substr(entry.root.size());
        const std::string trashPath = folderOf(filesPath);
        UniqueFd trash(open(trashPath.c_str(), folderFlags));
        if (!trash.valid()) {
            if (errno == ENOENT)
                return Outcome::NotInTrash;
            return failed(why, "cannot open " + trashPath);
        }
        UniqueFd files(openat(trash.get(), "files", folderFlags | O_NOFOLLOW));
        UniqueFd info(openat(trash.get(), "info", folderFlags | O_NOFOLLOW));
        if (!files.valid() || !info.valid()) {
            if (errno == ENOENT)
                return Outcome::NotInTrash;
            return failed(why, "cannot open the parts of " + trashPath);
        }

        // The slot may have been emptied and taken by another item since: only
        // an info file that names our original place lets the item go back.
        const std::string infoName = inTrash + ".trashinfo";
        const bool ours = describes(TrashInfo::storedPath(info.get(), infoName), entry.original,
                                    real, topOfTrash(trashPath));
        struct stat st;
        if (fstatat(files.get(), inTrash.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return failed(why, "cannot read the status of " + entry.location);
            // The clean notes an item before it moves it: a clean stopped in
            // between leaves the item in its place, and perhaps its info
            // file, which holds nothing now.
            struct stat place;
            if (lstat(entry.original.c_str(), &place) != 0
                || S_ISDIR(place.st_mode) != entry.folder)
                return Outcome::NotInTrash;
            if (ours)
                unlinkat(info.get(), infoName.c_str(), 0);
            return Outcome::InPlace;
        }
        if (!ours)
            return Outcome::NotInTrash;
        // A folder item may be a link that stood where a month folder goes,
        // and went as itself; a file item is never a folder.
        const bool isFolder = S_ISDIR(st.st_mode);
        if (entry.folder ? !isFolder && !S_ISLNK(st.st_mode) : isFolder)
            return Outcome::NotInTrash;

        UniqueFd parent = openParent(entry);
        if (!parent.valid())
            return failed(why, "cannot open the folder of " + entry.original);
        const std::string name = nameOf(entry.original);
        const int error
            = renameNoReplace(files.get(), inTrash.c_str(), isFolder, parent.get(), name.c_str());
        if (error == EEXIST || error == ENOTEMPTY)
            return Outcome::PlaceTaken;
        if (error == ENOENT)
            return Outcome::NotInTrash;
        if (error != 0) {
            errno = error;
            return failed(why, "cannot move " + entry.location + " back to " + entry.original);
        }
        if (unlinkat(info.get(), infoName.c_str(), 0) != 0) {
            // The item is back; a stale info file only shows an empty entry.
            std::fprintf(stderr, "cannot remove %s/info/%s: %s\n", trashPath.c_str(),
                         infoName.c_str(), std::strerror(errno));
        }
        return Outcome::PutBack;
    }

private:
    std::string m_root;
    std::string m_realRoot;
    bool m_named = false;

    static Outcome failed(std::string &why, const std::string &what)
    {
        why = what + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
};

} // namespace

std::unique_ptr<TrashRestore> TrashRestore::forPlatform()
{
    return std::make_unique<FreedesktopTrashRestore>();
}
