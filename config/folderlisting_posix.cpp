#include "folderlisting.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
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

FolderEntry::Kind kindOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(st.st_mode))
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
                // A dangling link is simply not a file; anything else that
                // hides a file's kind or time is a failure.
                struct stat lst;
                if (error == ENOENT && fstatat(fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(lst.st_mode)) {
                    entry.kind = FolderEntry::Kind::Other;
                    visit(entry);
                    continue;
                }
                fail("cannot read the status of", path + "/" + name, error);
            }
            entry.kind = kindOf(st);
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

    EntryView entry;
    for (;;) {
        errno = 0;
        const dirent *d = readdir(dir.get());
        if (!d) {
            if (errno != 0)
                fail("cannot read folder", m_path, errno);
            break;
        }
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry.name = name;
        entry.modifiedSeconds = 0;
        entry.modifiedNanoseconds = 0;
        const bool timed = detail == ListingDetail::KindAndModified
            && (d->d_type == DT_REG || d->d_type == DT_LNK);
        if (d->d_type != DT_UNKNOWN && !timed) {
            entry.kind = d->d_type == DT_REG ? FolderEntry::Kind::File
                : d->d_type == DT_DIR        ? FolderEntry::Kind::Folder
                : d->d_type == DT_LNK        ? FolderEntry::Kind::Link
                                             : FolderEntry::Kind::Other;
        } else {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                fail("cannot read the status of", m_path + "/" + name, errno);
            entry.kind = S_ISLNK(st.st_mode) ? FolderEntry::Kind::Link : kindOf(st);
            if (detail == ListingDetail::KindAndModified
                && (entry.kind == FolderEntry::Kind::File
                    || entry.kind == FolderEntry::Kind::Link)) {
                entry.modifiedSeconds = st.st_mtim.tv_sec;
                entry.modifiedNanoseconds = st.st_mtim.tv_nsec;
            }
        }
        visit(entry);
    }
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString displayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
