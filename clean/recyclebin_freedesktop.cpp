// The freedesktop.org Trash: the item is renamed into a trash folder on its
// own file system, next to an info file that says where it came from.  An
// item is never copied and never deleted; whatever goes wrong, it is either
// in the trash with its info file or still where it was.

#include "recyclebin.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "recyclebin_trashfolder.h"
#include "recyclebin_trashinfo.h"

namespace {

const std::string infoSuffix = ".trashinfo";

[[noreturn]] void refuse(const std::string &path, const std::string &why)
{
    throw Error("cannot move " + path + " to the trash: " + why);
}

[[noreturn]] void refuse(const std::string &path, const std::string &what, int error)
{
    refuse(path, what + ": " + std::strerror(error));
}

// An absolute path taken apart by its text alone: repeated slashes, "."
// components and a trailing slash dropped (a folder given as "dir/" is the
// folder, not something inside it).  ".." is left for the system to resolve,
// since a link before it decides where it leads.
struct ItemPath
{
    std::string parent;
    std::string name;
    bool hasDotDot = false;
};

ItemPath splitPath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        refuse(path, "not an absolute path");
    ItemPath item;
    item.parent.reserve(path.size());
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::size_t length = end - pos;
        if (length > 0 && !(length == 1 && path[pos] == '.')) {
            if (!item.name.empty()) {
                item.parent += '/';
                item.parent += item.name;
            }
            item.name.assign(path, pos, length);
            if (item.name == "..")
                item.hasDotDot = true;
        }
        pos = end + 1;
    }
    if (item.name.empty())
        refuse(path, "the root folder cannot be moved");
    if (item.name == "..")
        refuse(path, "it names a parent folder, not an item");
    if (item.parent.empty())
        item.parent = "/";
    return item;
}

std::string joined(const std::string &parent, const std::string &name)
{
    return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string resolved(const std::string &item, const std::string &folder)
{
    char *real = realpath(folder.c_str(), nullptr);
    if (!real)
        refuse(item, "cannot resolve " + folder, errno);
    std::string result(real);
    std::free(real);
    return result;
}

bool writeAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Renames `from` to `name` in the folder `dir` unless something of that name
// is already there.  Returns 0 or the error number (EEXIST when taken).
int renameNoReplace(const char *from, bool isFolder, int dir, const char *name)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, dir, name, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL: a file system that does not take the flag (or a folder moved
    // into itself, which the plain calls below refuse again).
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A hard link cannot replace anything; the original goes only once the
    // new name exists.
    if (!isFolder) {
        if (linkat(AT_FDCWD, from, dir, name, 0) == 0) {
            if (unlink(from) == 0)
                return 0;
            const int error = errno;
            unlinkat(dir, name, 0);
            return error;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return errno;
    }
    // Last resort: look, then rename.  Our info file already holds the name,
    // so only a program that ignores info/ could take it in between.
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(AT_FDCWD, from, dir, name) == 0 ? 0 : errno;
}

// The file system of `path`, or of its nearest folder that exists.
dev_t deviceOfNearest(std::string path)
{
    struct stat st;
    while (stat(path.c_str(), &st) != 0 && path.size() > 1)
        path.resize(std::max<std::size_t>(path.rfind('/'), 1));
    return st.st_dev;
}

// A folder that was removed while we held it open takes no new entries.
bool isRemoved(int folder)
{
    struct stat st;
    return fstat(folder, &st) == 0 && st.st_nlink == 0;
}

// Thrown within a move when the trash folder it used has been removed since
// it was opened.
struct TrashFolderGone
{
    const TrashFolder *trash;
};

bool isWithin(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0
        && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

struct RecycleBin::Private
{
    const uid_t uid = geteuid();
    std::unique_ptr<TrashFolder> home;
    // Top-directory trashes by file system; more than one only when a file
    // system is mounted at several places.
    std::unordered_map<dev_t, std::vector<std::unique_ptr<TrashFolder>>> tops;
    std::mt19937_64 randomBits {std::random_device {}()};

    void move(const std::string &path);
    void forget(const TrashFolder *trash);
    TrashFolder *homeTrash(dev_t itemDevice);
    TrashFolder &topTrash(dev_t device, const std::string &parent);
    void moveInto(TrashFolder &trash, const std::string &from, bool isFolder,
                  const std::string &stored, const std::string &name);
};

// The home trash, or null when it cannot be used and the item is on another
// file system (which has its own).
TrashFolder *RecycleBin::Private::homeTrash(dev_t itemDevice)
{
    if (home)
        return home.get();
    try {
        home = TrashFolder::openHome();
        return home.get();
    } catch (const Error &) {
        if (itemDevice == deviceOfNearest(TrashFolder::homePath()))
            throw;
        return nullptr;
    }
}

TrashFolder &RecycleBin::Private::topTrash(dev_t device, const std::string &parent)
{
    std::vector<std::unique_ptr<TrashFolder>> &known = tops[device];
    for (const std::unique_ptr<TrashFolder> &trash : known) {
        if (isWithin(parent, trash->topdir()))
            return *trash;
    }
    // The top folder is the last one up the path still on the item's file
    // system; walking up saves reading the mount table.
    std::string top = parent;
    while (top != "/") {
        const std::string up = top.substr(0, std::max<std::size_t>(top.rfind('/'), 1));
        struct stat st;
        if (lstat(up.c_str(), &st) != 0)
            throw Error("cannot read the status of " + up + ": " + std::strerror(errno));
        if (st.st_dev != device)
            break;
        top = up;
    }
    known.push_back(TrashFolder::openTop(top, device, uid));
    return *known.back();
}

void RecycleBin::Private::moveInto(TrashFolder &trash, const std::string &from, bool isFolder,
                                   const std::string &stored, const std::string &name)
{
    const std::string text = TrashInfo::fileText(stored, std::time(nullptr));
    const std::size_t maxBytes
        = trash.nameMax() > infoSuffix.size() + 1 ? trash.nameMax() - infoSuffix.size() : 1;
    for (int attempt = 0; attempt < TrashInfo::attempts; ++attempt) {
        const std::string inTrash
            = TrashInfo::nameInTrash(name, attempt, maxBytes, attempt > 0 ? randomBits() : 0);
        const std::string infoName = inTrash + infoSuffix;
        // The info file comes first and whole: an item in files/ always has
        // the record that lets it go back.
        const int fd = openat(trash.infoFd(), infoName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (errno == ENOENT && isRemoved(trash.infoFd()))
                throw TrashFolderGone {&trash};
            refuse(from, "cannot create " + trash.path() + "/info/" + infoName, errno);
        }
        int error = writeAll(fd, text) ? 0 : errno;
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            unlinkat(trash.infoFd(), infoName.c_str(), 0);
            refuse(from, "cannot write " + trash.path() + "/info/" + infoName, error);
        }

        error = renameNoReplace(from.c_str(), isFolder, trash.filesFd(), inTrash.c_str());
        if (error == 0)
            return;
        unlinkat(trash.infoFd(), infoName.c_str(), 0);
        if (error == EEXIST) // an orphan in files/: left alone
            continue;
        if (error == ENOENT && isRemoved(trash.filesFd()))
            throw TrashFolderGone {&trash};
        if (error == EXDEV)
            refuse(from, "it would have to be copied to another file system", error);
        refuse(from, "cannot rename it into " + trash.path() + "/files", error);
    }
    refuse(from, "no free name for it in " + trash.path());
}

RecycleBin::RecycleBin()
    : d(new Private)
{ }

RecycleBin::~RecycleBin() = default;

void RecycleBin::moveToTrash(const std::string &path)
{
    try {
        d->move(path);
    } catch (const TrashFolderGone &gone) {
        // Emptied by deleting the trash folder itself while we held it open:
        // find or create it afresh, once.
        d->forget(gone.trash);
        try {
            d->move(path);
        } catch (const TrashFolderGone &) {
            refuse(path, "its trash folder was removed while in use, twice");
        }
    }
}

void RecycleBin::Private::forget(const TrashFolder *trash)
{
    if (home.get() == trash) {
        home.reset();
        return;
    }
    for (auto &known : tops) {
        std::vector<std::unique_ptr<TrashFolder>> &list = known.second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == trash) {
                list.erase(it);
                return;
            }
        }
    }
}

void RecycleBin::Private::move(const std::string &path)
{
    const ItemPath item = splitPath(path);
    std::string parent = item.hasDotDot ? resolved(path, item.parent) : item.parent;
    std::string full = joined(parent, item.name);
    struct stat st;
    if (lstat(full.c_str(), &st) != 0)
        refuse(path, "cannot read its status", errno);
    const bool isFolder = S_ISDIR(st.st_mode);

    TrashFolder *home = nullptr;
    try {
        home = homeTrash(st.st_dev);
    } catch (const Error &e) {
        refuse(path, e.what());
    }
    if (home && home->device() == st.st_dev) {
        moveInto(*home, full, isFolder, full, item.name);
        return;
    }

    // Another file system: its own trash, found from the real folder of the
    // item (a link on the way may lead anywhere), with Path= relative to its
    // top folder.
    if (!item.hasDotDot) {
        parent = resolved(path, parent);
        full = joined(parent, item.name);
    }
    struct stat folder;
    if (lstat(parent.c_str(), &folder) != 0)
        refuse(path, "cannot read the status of " + parent, errno);
    if (folder.st_dev != st.st_dev)
        refuse(path, "it is the top folder of a file system");
    TrashFolder *top = nullptr;
    try {
        top = &topTrash(st.st_dev, parent);
    } catch (const Error &e) {
        refuse(path, e.what());
    }
    const std::string &topdir = top->topdir();
    const std::string relative = topdir == "/" ? full.substr(1) : full.substr(topdir.size() + 1);
    moveInto(*top, full, isFolder, relative, item.name);
}
