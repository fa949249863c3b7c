#include "folderlisting.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString displayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
