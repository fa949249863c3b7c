// Preloaded into the helper to stand for a file system that does not take
// RENAME_NOREPLACE (and, with RECYCLEBIN_SHIM_NO_LINKS set, has no hard links
// either), so that the fallbacks run.

#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>

extern "C" int renameat2(int, const char *, int, const char *, unsigned int)
{
    errno = EINVAL;
    return -1;
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    if (std::getenv("RECYCLEBIN_SHIM_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    using Linkat = int (*)(int, const char *, int, const char *, int);
    static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    return real(fromFolder, from, toFolder, to, flags);
}
