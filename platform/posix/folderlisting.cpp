#include "folderlisting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "error.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &path, int error)
{
    throw Error(std::string(what) + " " + path + ": " + std::strerror(error));
}

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

FolderEntry::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(mode))
        return FolderEntry::Kind::Folder;
    return FolderEntry::Kind::Other;
}

} // namespace

void listFolder(const std::string &path, ListingDetail detail,
                const std::function<void(const FolderEntry &)> &visit)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir)
        fail("cannot list", path, errno);
    const int fd = dirfd(dir.get());

    FolderEntry entry;
    for (;;) {
        errno = 0;
        const dirent *d = readdir(dir.get());
        if (!d) {
            if (errno != 0)
                fail("cannot read folder", path, errno);
            break;
        }
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry.name.assign(name);
        entry.modifiedSeconds = 0;
        entry.modifiedNanoseconds = 0;

        // d_type saves a system call per entry where it is known; links and
        // unknown types are followed with stat.
        const bool needStat = d->d_type == DT_UNKNOWN || d->d_type == DT_LNK
            || (detail == ListingDetail::KindAndModified && d->d_type == DT_REG);
        if (!needStat) {
            entry.kind = d->d_type == DT_REG ? FolderEntry::Kind::File
                : d->d_type == DT_DIR        ? FolderEntry::Kind::Folder
                                             : FolderEntry::Kind::Other;
        } else {
            struct stat st;
            if (fstatat(fd, name, &st, 0) != 0) {
                const int error = errno;
                // A dangling link is simply not a file, and a name gone since
                // the folder was read (the client removes its own caches at
                // any time) is no entry; anything else that hides a file's
                // kind or time is a failure.
                struct stat lst;
                if (error == ENOENT) {
                    if (fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0) {
                        if (S_ISLNK(lst.st_mode)) {
                            entry.kind = FolderEntry::Kind::Other;
                            visit(entry);
                            continue;
                        }
                    } else if (errno == ENOENT) {
                        continue;
                    }
                }
                fail("cannot read the status of", path + "/" + name, error);
            }
            entry.kind = kindOf(st.st_mode);
            if (entry.kind == FolderEntry::Kind::File) {
                entry.modifiedSeconds = st.st_mtim.tv_sec;
                entry.modifiedNanoseconds = st.st_mtim.tv_nsec;
            }
        }
        visit(entry);
    }
}

OpenFolder::OpenFolder(OpenFolder &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_open(std::exchange(other.m_open, false))
    , m_fd(std::exchange(other.m_fd, -1))
{ }

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_path = std::move(other.m_path);
        m_open = std::exchange(other.m_open, false);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        close(m_fd);
}

OpenFolder OpenFolder::account(const std::string &path)
{
    OpenFolder result;
    result.m_path = path;
    result.m_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (result.m_fd < 0) {
        if (errno != ENOENT)
            fail("cannot open the folder", path, errno);
        return result;
    }
    result.m_open = true;
    return result;
}

FolderId OpenFolder::id() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return {};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

FolderId OpenFolder::entryId(const std::string &name) const
{
    struct stat st;
    if (m_fd < 0 || fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

OpenFolder OpenFolder::folder(const std::string &name) const
{
    OpenFolder result;
    result.m_path = m_path + "/" + name;
    result.m_fd = openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (result.m_fd >= 0) {
        result.m_open = true;
        return result;
    }
    const int error = errno;
    if (error == ENOENT)
        return result;
    // A link is refused with ENOTDIR or ELOOP, as a plain file is: only the
    // link is left alone.
    struct stat st;
    if ((error == ENOTDIR || error == ELOOP)
        && fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return result;
    fail("cannot open the folder", result.m_path, error);
}

namespace {

// One entry read from a folder whose status is still to come.
struct Pending
{
    std::size_t name; // offset of its NUL-ended name in the batch's names
    unsigned char type; // d_type
    bool needStat;
    int error = 0;
    mode_t mode = 0;
    qint64 seconds = 0;
    long nanoseconds = 0;
    qint64 size = -1;
};

struct Batch
{
    std::string names;
    std::vector<Pending> entries;
    std::size_t statCount = 0;

    void clear()
    {
        names.clear();
        entries.clear();
        statCount = 0;
    }
};

// Reads the status of a batch's entries on several threads.  On a warm cache
// a scan is almost nothing but fstatat calls, each independent of the others,
// so a folder of many files is listed in a fraction of the time on more than
// one core.  Helpers start with the first batch large enough to share.
class StatTeam
{
public:
    StatTeam() = default;
    StatTeam(const StatTeam &) = delete;
    StatTeam &operator=(const StatTeam &) = delete;
    ~StatTeam()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop.store(true, std::memory_order_release);
        }
        m_wake.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
    }

    // Hands the batch's statuses to the helpers, when it is worth sharing;
    // the caller may read its next batch meanwhile, then calls finish().
    void start(int fd, Batch &batch)
    {
        m_fd = fd;
        m_batch = &batch;
        m_next.store(0, std::memory_order_relaxed);
        // Below this, waking helpers costs more than it saves.
        constexpr std::size_t worthSharing = 32;
        m_shared = batch.statCount >= worthSharing;
        if (m_shared)
            startHelpers();
        if (!m_shared || m_helpers.empty())
            return;
        m_busy.store(m_helpers.size(), std::memory_order_relaxed);
        {
            // Under the lock, so that a helper about to sleep cannot miss it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_round.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_all();
    }

    // Reads what is left of the batch's statuses and returns when all are in.
    void finish()
    {
        statShare();
        // The batch is the caller's again only when no helper touches it.  A
        // helper that took a block is at most that block from done; one that
        // was asleep takes nothing, but must wake to say so, which under load
        // can take a scheduler's time slice.
        if (m_shared) {
            while (m_busy.load(std::memory_order_acquire) != 0)
                std::this_thread::yield();
        }
    }

private:
    void startHelpers()
    {
        if (m_started)
            return;
        m_started = true;
        // The cores this process may run on, not all the machine has.
        cpu_set_t cores;
        CPU_ZERO(&cores);
        if (sched_getaffinity(0, sizeof cores, &cores) != 0)
            return;
        // More than a few gain little: the calls meet in the kernel's caches.
        const int count = std::min(CPU_COUNT(&cores), 4) - 1;
        // Helpers keep off the caller's core: a new thread is otherwise
        // often started beside its parent, and the two take turns on one
        // core for the few milliseconds a batch lasts.
        const int callerCore = sched_getcpu();
        if (callerCore >= 0 && CPU_COUNT(&cores) > 1)
            CPU_CLR(callerCore, &cores);
        try {
            for (int i = 0; i < count; ++i) {
                m_helpers.emplace_back([this, cores] {
                    sched_setaffinity(0, sizeof cores, &cores);
                    help();
                });
            }
        } catch (const std::system_error &) {
            // Fewer helpers, or none: the caller reads every status itself.
        }
    }

    void help()
    {
        unsigned seen = 0;
        for (;;) {
            if (!awaitRound(seen))
                return;
            statShare();
            m_busy.fetch_sub(1, std::memory_order_release);
        }
    }

    // Waits for the next batch, and says false when there is none to come.
    // The caller's next batch follows within a fraction of a millisecond, so
    // a helper keeps its core a little while before it sleeps: woken from
    // sleep each time, it would be put back beside the caller, on one core.
    bool awaitRound(unsigned &seen)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        for (unsigned spins = 0;; ++spins) {
            if (m_stop.load(std::memory_order_acquire))
                return false;
            const unsigned round = m_round.load(std::memory_order_acquire);
            if (round != seen) {
                seen = round;
                return true;
            }
            if (spins % 64 == 63 && std::chrono::steady_clock::now() > until)
                break;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] {
            return m_stop.load(std::memory_order_acquire)
                || m_round.load(std::memory_order_acquire) != seen;
        });
        if (m_stop.load(std::memory_order_acquire))
            return false;
        seen = m_round.load(std::memory_order_acquire);
        return true;
    }

    // Takes blocks of entries until none is left.
    void statShare()
    {
        constexpr std::size_t block = 64;
        std::vector<Pending> &entries = m_batch->entries;
        const char *names = m_batch->names.data();
        for (;;) {
            const std::size_t first = m_next.fetch_add(block, std::memory_order_relaxed);
            if (first >= entries.size())
                return;
            const std::size_t last = std::min(first + block, entries.size());
            for (std::size_t i = first; i < last; ++i) {
                Pending &entry = entries[i];
                if (!entry.needStat)
                    continue;
                struct stat st;
                if (fstatat(m_fd, names + entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    entry.error = errno;
                    continue;
                }
                entry.mode = st.st_mode;
                entry.seconds = st.st_mtim.tv_sec;
                entry.nanoseconds = st.st_mtim.tv_nsec;
                // A file of several names is counted once by whoever weighs
                // it, who must see which it is.
                if (st.st_nlink == 1 && !S_ISDIR(st.st_mode))
                    entry.size = st.st_size;
            }
        }
    }

    std::vector<std::thread> m_helpers;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<std::size_t> m_busy {0};
    std::atomic<unsigned> m_round {0};
    std::atomic<bool> m_stop {false};
    bool m_shared = false;
    int m_fd = -1;
    Batch *m_batch = nullptr;
    std::atomic<std::size_t> m_next {0};
};

} // namespace

void OpenFolder::list(ListingDetail detail,
                      const std::function<void(const EntryView &)> &visit) const
{
    // A descriptor of its own, so that each listing starts at the beginning.
    const int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot list", m_path, errno);
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int error = errno;
        close(fd);
        fail("cannot list", m_path, error);
    }

    // Entries are read in batches and their statuses taken together while
    // the next batch is read, then visited in the order the folder gave them;
    // the first entry whose status cannot be read fails the listing where it
    // stands, as one by one would.  Nothing is visited while a batch is read,
    // and the visits are where a scan lets its window repaint: batches start
    // small and grow only while they go fast, so that on a cold disk, where
    // each status can wait for the drive, the window still repaints often.
    constexpr std::size_t smallest = 64;
    constexpr std::size_t largest = 2048;
    constexpr auto fast = std::chrono::milliseconds(5);
    constexpr auto slow = std::chrono::milliseconds(40);
    std::size_t batchSize = 256;
    int readError = 0;
    bool more = true;
    const auto read = [&](Batch &batch) {
        batch.clear();
        while (more && batch.entries.size() < batchSize) {
            errno = 0;
            const dirent *d = readdir(dir.get());
            if (!d) {
                readError = errno;
                more = false;
                break;
            }
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const bool timed = detail == ListingDetail::KindAndModified
                && (d->d_type == DT_REG || d->d_type == DT_LNK);
            const bool needStat = d->d_type == DT_UNKNOWN || timed;
            batch.entries.push_back({batch.names.size(), d->d_type, needStat});
            batch.names.append(name, std::strlen(name) + 1);
            batch.statCount += needStat;
        }
    };

    Batch current;
    Batch next;
    StatTeam team;
    EntryView entry;
    read(current);
    while (!current.entries.empty()) {
        const auto started = std::chrono::steady_clock::now();
        team.start(fd, current);
        read(next);
        team.finish();
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < fast)
            batchSize = std::min(batchSize * 2, largest);
        else if (took > slow)
            batchSize = std::max(batchSize / 2, smallest);
        for (const Pending &pending : current.entries) {
            const char *name = current.names.data() + pending.name;
            entry.name = name;
            entry.modifiedSeconds = 0;
            entry.modifiedNanoseconds = 0;
            entry.size = -1;
            if (!pending.needStat) {
                entry.kind = pending.type == DT_REG ? FolderEntry::Kind::File
                    : pending.type == DT_DIR        ? FolderEntry::Kind::Folder
                    : pending.type == DT_LNK        ? FolderEntry::Kind::Link
                                                    : FolderEntry::Kind::Other;
            } else {
                // Gone since the folder was read: no entry.
                if (pending.error == ENOENT)
                    continue;
                if (pending.error != 0)
                    fail("cannot read the status of", m_path + "/" + name, pending.error);
                entry.kind = S_ISLNK(pending.mode) ? FolderEntry::Kind::Link : kindOf(pending.mode);
                if (detail == ListingDetail::KindAndModified
                    && (entry.kind == FolderEntry::Kind::File
                        || entry.kind == FolderEntry::Kind::Link)) {
                    entry.modifiedSeconds = pending.seconds;
                    entry.modifiedNanoseconds = pending.nanoseconds;
                    entry.size = pending.size;
                }
            }
            visit(entry);
        }
        std::swap(current, next);
    }
    if (readError != 0)
        fail("cannot read folder", m_path, readError);
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString displayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
