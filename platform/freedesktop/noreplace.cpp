#include "noreplace.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int renameNoReplace(int from, const char *fromName, bool isFolder, int dir, const char *name)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(from, fromName, dir, name, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL: a file system that does not take the flag (or a folder moved
    // into itself, which the plain calls below refuse again).
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A hard link cannot replace anything; the original goes only once the
    // new name exists.
    if (!isFolder) {
        if (linkat(from, fromName, dir, name, 0) == 0) {
            if (unlinkat(from, fromName, 0) == 0)
                return 0;
            const int error = errno;
            unlinkat(dir, name, 0);
            return error;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return errno;
    }
    // Last resort: look, then rename.  Into the trash our info file already
    // holds the name, so only a program that ignores info/ could take it in
    // between; back out of it the window is as short.
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(from, fromName, dir, name) == 0 ? 0 : errno;
}
