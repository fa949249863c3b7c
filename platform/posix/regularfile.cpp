#include "regularfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "error.h"
#include "uniquefd.h"

namespace {

[[noreturn]] void fail(const char *what, const QString &path, int error)
{
    throw Error(QStringLiteral("%1 %2: %3")
                    .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

std::string readRegularFile(const QString &path)
{
    // Non-blocking, so that a FIFO opens at once and can be refused by its
    // type; the flag is cleared again before reading a regular file.
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        fail("cannot open", path, errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        fail("cannot look at", path, errno);
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("%1 is not a regular file").arg(path));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail("cannot read", path, errno);

    // Read straight into the result, sized from the file, so that a large
    // file is held once rather than once per copy.
    std::string bytes;
    bytes.resize(std::size_t(st.st_size > 0 ? st.st_size : 0) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), &bytes[used], bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", path, errno);
        }
        if (got == 0)
            break;
        used += std::size_t(got);
    }
    bytes.resize(used);
    return bytes;
}
