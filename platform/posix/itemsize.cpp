#include "itemsize.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "folderwalk.h"
#include "itemfolder.h"
#include "itemlist.h"

namespace {

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

struct ItemSize::Private
{
    std::function<void()> checkpoint;
    unsigned sinceCheckpoint = 0;
    std::set<std::pair<dev_t, ino_t>> seen;

    quint64 counted(const struct stat &st)
    {
        if (checkpoint && ++sinceCheckpoint % 256 == 0)
            checkpoint();
        if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.emplace(st.st_dev, st.st_ino).second)
            return 0;
        return S_ISDIR(st.st_mode) ? 0 : quint64(st.st_size);
    }

    // The folder open at `fd` (taken over), relative to nothing: every entry
    // is looked at through it, so a folder swapped for a link meanwhile is
    // never entered.
    quint64 folder(int fd, const std::string &where)
    {
        std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
        if (!dir) {
            const int error = errno;
            close(fd);
            throw Error("cannot list " + where + ": " + std::strerror(error));
        }
        quint64 total = 0;
        for (;;) {
            errno = 0;
            const dirent *entry = readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    throw Error("cannot list " + where + ": " + std::strerror(errno));
                return total;
            }
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st;
            if (!statusAt(dirfd(dir.get()), name, st, where + "/" + name))
                continue;
            total += counted(st);
            if (S_ISDIR(st.st_mode)) {
                const int child = openat(dirfd(dir.get()), name,
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) {
                    if (errno == ENOENT)
                        continue;
                    throw Error("cannot open " + where + "/" + name + ": " + std::strerror(errno));
                }
                total += folder(child, where + "/" + name);
            }
        }
    }

    // The item `name` of the folder open at `at` (or AT_FDCWD), itself never
    // followed if it is a link; `shown` names it in messages.
    quint64 item(int at, const std::string &name, const std::string &shown)
    {
        struct stat st;
        if (!statusAt(at, name, st, shown))
            return 0;
        const quint64 own = counted(st);
        if (!S_ISDIR(st.st_mode))
            return own;
        const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Gone, or swapped for a link or a file since its status was read.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                return 0;
            throw Error("cannot open " + shown + ": " + std::strerror(errno));
        }
        return folder(fd, shown);
    }
};

ItemSize::ItemSize(std::function<void()> checkpoint)
    : d(new Private)
{
    d->checkpoint = std::move(checkpoint);
}

ItemSize::~ItemSize() = default;

quint64 ItemSize::of(const std::string &path)
{
    return d->item(AT_FDCWD, path, path);
}

quint64 ItemSize::of(const Item &item)
{
    // Read by the scan with the item's status: no second look.
    if (item.size >= 0) {
        if (d->checkpoint && ++d->sinceCheckpoint % 256 == 0)
            d->checkpoint();
        return quint64(item.size);
    }
    std::string reached;
    const UniqueFd fd = openItemFolder(item, reached);
    if (!fd.valid()) {
        // Gone, or a link or a file now below the account: nothing of the
        // account there.
        const bool below = reached != item.account;
        if (errno == ENOENT || (below && (errno == ELOOP || errno == ENOTDIR)))
            return 0;
        throw Error("cannot open " + reached + ": " + std::strerror(errno));
    }
    return d->item(fd.get(), std::string(item.name), reached + "/" + std::string(item.name));
}
