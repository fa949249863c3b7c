// The freedesktop.org Trash: the item is renamed into a trash folder on its
// own file system, next to an info file that says where it came from.  An
// item is never copied and never deleted; whatever goes wrong, it is either
// in the trash with its info file or still where it was.

#include "recyclebin.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "itemfolder.h"
#include "noreplace.h"
#include "refusal.h"
#include "trashfolder.h"
#include "trashinfo.h"
#include "uniquefd.h"

namespace {

const std::string infoSuffix = ".trashinfo";

// Every refusal says which side it blames, decided here where the failing
// call is known: the item's own folder or the trash.
[[noreturn]] void refuse(const std::string &path, const std::string &why,
                         RefusalKind kind = RefusalKind::Other)
{
    throw Refused(kind, "cannot move " + path + " to the trash: " + why);
}

[[noreturn]] void refuse(const std::string &path, const std::string &what, int error, MoveSide side)
{
    refuse(path, what + ": " + std::strerror(error), Refusals::ofSystemError(error, side));
}

// A trash that cannot be found, made or opened, as the trash folder's own
// error says; it blames the trash whatever the reason.
[[noreturn]] void refuseForTrash(const std::string &path, const Error &error)
{
    const auto *refused = dynamic_cast<const Refused *>(&error);
    refuse(path, error.what(), refused ? refused->kind() : RefusalKind::TrashUnusable);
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
        refuse(item, "cannot resolve " + folder, errno, MoveSide::Source);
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

// Writes `text` to a new file and gives it the name `name` in the folder
// `dir`, so that the file appears whole or not at all, and never under a
// name that is already taken.  Returns 0 or the error number (EEXIST when
// taken).
int writeNewFile(int dir, const std::string &name, const std::string &text, std::uint64_t random)
{
    // Unnamed until complete, then linked into place; linkat never replaces.
    const int unnamed = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        int error = writeAll(unnamed, text) ? 0 : errno;
        if (error == 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
            if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
                error = errno;
        }
        close(unnamed);
        // Without /proc, or where the link is refused, a named temporary
        // file serves; a real failure shows again there.
        if (error == 0 || error == EEXIST || error == ENOSPC || error == EIO || error == EDQUOT)
            return error;
    }

    // A temporary name that readers of the trash skip: it does not end in
    // ".trashinfo".
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = ".chatsweep-" + std::to_string(random + attempt) + ".tmp";
        fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = writeAll(fd, text) ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        // A hard link, then a rename that cannot replace; where the file
        // system has neither, the name is taken empty first and the whole
        // file renamed over it, the one place where a crash can leave an
        // empty file.
        if (linkat(dir, temporary.c_str(), dir, name.c_str(), 0) != 0) {
            error = errno;
            if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
                error = 0;
#ifdef RENAME_NOREPLACE
                if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
                    return 0;
                if (errno != EINVAL && errno != ENOSYS)
                    error = errno;
#endif
                if (error == 0) {
                    const int reserved
                        = openat(dir, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                    if (reserved < 0) {
                        error = errno;
                    } else {
                        close(reserved);
                        if (renameat(dir, temporary.c_str(), dir, name.c_str()) == 0)
                            return 0;
                        error = errno;
                        unlinkat(dir, name.c_str(), 0);
                    }
                }
            }
        }
    }
    unlinkat(dir, temporary.c_str(), 0);
    return error;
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

Trashed gone()
{
    Trashed result;
    result.gone = true;
    return result;
}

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

    // The folder the last item came from, held open: items come in runs of
    // one folder, and each run then needs its folder opened once.
    std::string openAccount;
    std::string openFolder;
    UniqueFd openFd;

    // Set while an Item is moved: told where it goes before the rename.
    std::function<void(bool isFolder, const Trashed &where)> beforeRename;

    // Account folders opened around their scan, by the name their items
    // give.
    std::unordered_map<std::string, UniqueFd> heldAccounts;

    void closeFolder();
    int folderOf(const Item &item, const std::string &path);

    Trashed moveItem(const Item &item);
    Trashed movePath(const std::string &path);
    Trashed moveAt(int parent, const std::string &name, const std::string &full,
                   const std::string &shown, const std::function<std::string()> &realParent);
    void forget(const TrashFolder *trash);
    TrashFolder *homeTrash(dev_t itemDevice);
    TrashFolder &topTrash(dev_t device, const std::string &parent);
    Trashed moveInto(TrashFolder &trash, int parent, const std::string &name, bool isFolder,
                     const std::string &stored, const std::string &shown);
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

Trashed RecycleBin::Private::moveInto(TrashFolder &trash, int parent, const std::string &name,
                                      bool isFolder, const std::string &stored,
                                      const std::string &shown)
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
        int error = writeNewFile(trash.infoFd(), infoName, text, randomBits());
        if (error == EEXIST)
            continue;
        if (error == ENOENT && isRemoved(trash.infoFd()))
            throw TrashFolderGone {&trash};
        if (error != 0)
            refuse(shown, "cannot write " + trash.path() + "/info/" + infoName, error,
                   MoveSide::Trash);

        const Trashed where {trash.path() + "/files/" + inTrash,
                             trash.path() + "/info/" + infoName};
        if (beforeRename) {
            // Whoever notes the move (the undo record) must have it before
            // the item goes; if it cannot, the item does not go.
            try {
                beforeRename(isFolder, where);
            } catch (...) {
                unlinkat(trash.infoFd(), infoName.c_str(), 0);
                throw;
            }
        }
        error = renameNoReplace(parent, name.c_str(), isFolder, trash.filesFd(), inTrash.c_str());
        if (error == 0)
            return where;
        unlinkat(trash.infoFd(), infoName.c_str(), 0);
        if (error == EEXIST) // an orphan in files/: left alone
            continue;
        if (error == ENOENT && isRemoved(trash.filesFd()))
            throw TrashFolderGone {&trash};
        struct stat st;
        if (error == ENOENT && fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
            && errno == ENOENT)
            return gone(); // removed in the instant before the rename
        if (error == EXDEV)
            refuse(shown,
                   "it would have to be copied to another file system: "
                       + std::string(std::strerror(error)),
                   RefusalKind::TrashUnusable);
        // A rename needs to write both folders (and a folder moved, itself):
        // the trash's files/ is blamed only when that is what we may not
        // write.
        const bool trashClosed = (error == EACCES || error == EPERM)
            && faccessat(trash.filesFd(), ".", W_OK | X_OK, AT_EACCESS) != 0;
        if (trashClosed)
            refuse(shown, "cannot rename it into " + trash.path() + "/files", error,
                   MoveSide::Trash);
        refuse(shown, "cannot rename it out of its folder into " + trash.path() + "/files", error,
               MoveSide::Source);
    }
    refuse(shown, "no free name for it in " + trash.path());
}

RecycleBin::RecycleBin()
    : d(new Private)
{ }

RecycleBin::~RecycleBin() = default;

namespace {

// Emptied by deleting the trash folder itself while we held it open: find or
// create it afresh, once.
template<typename Move>
Trashed withTrashRetried(const std::string &path, Move move,
                         const std::function<void(const TrashFolder *)> &forget)
{
    try {
        return move();
    } catch (const TrashFolderGone &gone) {
        forget(gone.trash);
        try {
            return move();
        } catch (const TrashFolderGone &) {
            refuse(path, "its trash folder was removed while in use, twice",
                   RefusalKind::TrashUnusable);
        }
    }
}

} // namespace

Trashed RecycleBin::moveToTrash(const Item &item)
{
    struct Hook
    {
        Private &d;
        ~Hook() { d.beforeRename = nullptr; }
    } hook {*d};
    if (m_beforeMove) {
        d->beforeRename = [&](bool isFolder, const Trashed &where) {
            m_beforeMove(item, m_inFolderList || isFolder, where);
        };
    }
    return withTrashRetried(
        item.path(), [&] { return d->moveItem(item); },
        [this](const TrashFolder *trash) { d->forget(trash); });
}

void RecycleBin::holdAccountFolder(const std::string &account)
{
    UniqueFd fd(open(account.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto held = d->heldAccounts.find(account);
    if (held == d->heldAccounts.end()) {
        if (fd.valid())
            d->heldAccounts.emplace(account, std::move(fd));
        return;
    }
    struct stat now;
    struct stat before;
    const bool same = fd.valid() && fstat(fd.get(), &now) == 0
        && fstat(held->second.get(), &before) == 0 && now.st_dev == before.st_dev
        && now.st_ino == before.st_ino;
    if (!same)
        throw Refused(RefusalKind::Changed,
                      "the account folder " + account + " changed while it was scanned");
}

Trashed RecycleBin::moveToTrash(const std::string &path)
{
    return withTrashRetried(
        path, [&] { return d->movePath(path); },
        [this](const TrashFolder *trash) { d->forget(trash); });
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

void RecycleBin::Private::closeFolder()
{
    openFd.reset();
    openAccount.clear();
    openFolder.clear();
}

// The open folder that holds `item`: the account folder opened as named
// (it may be a link), each folder below it opened from the one above
// without following a link.
int RecycleBin::Private::folderOf(const Item &item, const std::string &path)
{
    if (openFd.valid() && openAccount == item.account && openFolder == item.folder)
        return openFd.get();
    closeFolder();
    int account = -1;
    const auto held = heldAccounts.find(std::string(item.account));
    if (held != heldAccounts.end()) {
        // The trash notes the path by its name: it must still lead to the
        // folder that was scanned, or the undo would follow it elsewhere.
        struct stat named;
        struct stat scanned;
        if (stat(std::string(item.account).c_str(), &named) != 0
            || fstat(held->second.get(), &scanned) != 0 || named.st_dev != scanned.st_dev
            || named.st_ino != scanned.st_ino)
            refuse(path,
                   "its account folder " + std::string(item.account)
                       + " is no longer the folder that was scanned",
                   RefusalKind::Changed);
        account = held->second.get();
    }
    std::string reached;
    UniqueFd fd = openItemFolder(item, reached, account);
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT && reached != item.account)
            return -1; // a folder below the account removed since the scan
        if (reached == item.account)
            refuse(path, "cannot open the account folder " + reached, error, MoveSide::Source);
        if (error == EINVAL)
            refuse(path, "its folder is not named by plain components");
        // Not followed: a link (or a file) now stands where the scan found
        // a folder.
        struct stat st;
        if ((error == ENOTDIR || error == ELOOP) && lstat(reached.c_str(), &st) == 0)
            refuse(path, "cannot open the folder " + reached + ": " + std::strerror(error),
                   S_ISLNK(st.st_mode) ? RefusalKind::Link : RefusalKind::Changed);
        refuse(path, "cannot open the folder " + reached + " (a link or not a folder?)", error,
               MoveSide::Source);
    }
    // Opened by name again: a folder put in the scanned one's place since
    // holds other things under the same names.
    struct stat now;
    if (item.folderId.known()
        && (fstat(fd.get(), &now) != 0 || std::uint64_t(now.st_dev) != item.folderId.device
            || std::uint64_t(now.st_ino) != item.folderId.file))
        refuse(path, "its folder " + reached + " is no longer the folder that was scanned",
               RefusalKind::Changed);
    openFd = std::move(fd);
    openAccount = item.account;
    openFolder = item.folder;
    return openFd.get();
}

Trashed RecycleBin::Private::moveItem(const Item &item)
{
    const std::string full = item.path();
    const std::string name(item.name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        refuse(full, "not the name of an entry");
    const int parent = folderOf(item, full);
    if (parent < 0)
        return gone();
    // A month folder put in the scanned one's place holds what the scan
    // never saw.
    struct stat st;
    if (item.id.known() && fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && (std::uint64_t(st.st_dev) != item.id.device || std::uint64_t(st.st_ino) != item.id.file))
        refuse(full, "it is no longer the folder that was scanned", RefusalKind::Changed);
    return moveAt(parent, name, full, full, [&] {
        // Below the account folder no component is a link (each was opened
        // without following one), so this is the real place of the item.
        std::string real = resolved(full, std::string(item.account));
        if (!item.folder.empty())
            real += "/" + std::string(item.folder);
        return real;
    });
}

Trashed RecycleBin::Private::movePath(const std::string &path)
{
    const ItemPath item = splitPath(path);
    const std::string parent = item.hasDotDot ? resolved(path, item.parent) : item.parent;
    const UniqueFd fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        refuse(path, "cannot open its folder " + parent, errno, MoveSide::Source);
    // A link on the way may lead anywhere: another file system's trash is
    // found from the real folder of the item.
    const Trashed where = moveAt(fd.get(), item.name, joined(parent, item.name), path,
                                 [&] { return item.hasDotDot ? parent : resolved(path, parent); });
    if (where.gone)
        refuse(path, "cannot read its status", ENOENT, MoveSide::Source);
    return where;
}

// Moves `name` of the open folder `parent`; `full` is its whole path as the
// caller named it, which the home trash records.
Trashed RecycleBin::Private::moveAt(int parent, const std::string &name, const std::string &full,
                                    const std::string &shown,
                                    const std::function<std::string()> &realParent)
{
    struct stat st;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return gone();
        refuse(shown, "cannot read its status", errno, MoveSide::Source);
    }
    const bool isFolder = S_ISDIR(st.st_mode);

    TrashFolder *home = nullptr;
    try {
        home = homeTrash(st.st_dev);
    } catch (const Error &e) {
        refuseForTrash(shown, e);
    }
    if (home && home->device() == st.st_dev)
        return moveInto(*home, parent, name, isFolder, full, shown);

    // Another file system: its own trash, with Path= relative to its top
    // folder.
    const std::string real = realParent();
    struct stat folder;
    if (fstat(parent, &folder) != 0)
        refuse(shown, "cannot read the status of " + real, errno, MoveSide::Source);
    if (folder.st_dev != st.st_dev)
        refuse(shown, "it is the top folder of a file system");
    TrashFolder *top = nullptr;
    try {
        top = &topTrash(st.st_dev, real);
    } catch (const Error &e) {
        refuseForTrash(shown, e);
    }
    const std::string &topdir = top->topdir();
    const std::string realFull = joined(real, name);
    const std::string relative
        = topdir == "/" ? realFull.substr(1) : realFull.substr(topdir.size() + 1);
    return moveInto(*top, parent, name, isFolder, relative, shown);
}

std::optional<BinShortfall> RecycleBin::shortfallFor(const std::vector<const ItemList *> &,
                                                     const std::function<void()> &)
{
    // The Trash has no size limit and never drops an item to make room.
    return std::nullopt;
}
