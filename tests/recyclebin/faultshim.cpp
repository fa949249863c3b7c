// Preloaded into the helper to stand for file systems that lack a feature,
// or for a crash at one step of a move.  Each behaviour is asked for by an
// environment variable:
//   RECYCLEBIN_SHIM_NO_NOREPLACE  renameat2 does not take RENAME_NOREPLACE
//   RECYCLEBIN_SHIM_NO_LINKS      no hard links
//   RECYCLEBIN_SHIM_NO_TMPFILE    no unnamed files (O_TMPFILE)
//   RECYCLEBIN_SHIM_KILL_AT=CALL  the process is killed at the first call of
//                                 write (to a file, not a terminal or pipe
//                                 of ours), linkat or renameat2

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool asked(const char *name)
{
    return std::getenv(name) != nullptr;
}

void killedAt(const char *call)
{
    const char *at = std::getenv("RECYCLEBIN_SHIM_KILL_AT");
    if (at && std::strcmp(at, call) == 0)
        raise(SIGKILL);
}

template<typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags)
{
    killedAt("renameat2");
    if (asked("RECYCLEBIN_SHIM_NO_NOREPLACE")) {
        errno = EINVAL;
        return -1;
    }
    using Renameat2 = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto next = real<Renameat2>("renameat2");
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    killedAt("linkat");
    if (asked("RECYCLEBIN_SHIM_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    using Linkat = int (*)(int, const char *, int, const char *, int);
    static const auto next = real<Linkat>("linkat");
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    struct stat st;
    if (fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        killedAt("write");
    using Write = ssize_t (*)(int, const void *, size_t);
    static const auto next = real<Write>("write");
    return next(fd, data, size);
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && asked("RECYCLEBIN_SHIM_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Openat = int (*)(int, const char *, int, ...);
    static const auto next = real<Openat>("openat");
    return next(folder, path, flags, mode);
}
