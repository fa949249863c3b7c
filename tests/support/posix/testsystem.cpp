#include "testsystem.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSystem {

bool setModified(const QByteArray &path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

bool writeFile(const QByteArray &path, const QByteArray &content)
{
    const int slash = path.lastIndexOf('/');
    if (slash > 0 && !QDir().mkpath(QFile::decodeName(path.left(slash))))
        return false;
    // Through the system call, so that a name in no encoding stays as it is.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written
        = ::write(fd, content.constData(), std::size_t(content.size())) == ssize_t(content.size());
    return ::close(fd) == 0 && written;
}

bool setLinkModified(const QByteArray &path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool hasSymbolicLinks()
{
    return true;
}

bool makeSymbolicLink(const QByteArray &target, const QByteArray &path)
{
    return symlink(target.constData(), path.constData()) == 0;
}

bool hasFifos()
{
    return true;
}

bool makeFifo(const QByteArray &path)
{
    return mkfifo(path.constData(), 0600) == 0;
}

void releaseFifoReader(const QByteArray &path)
{
    const int writer = open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        close(writer);
}

bool hasModeBits()
{
    return true;
}

bool isRoot()
{
    return geteuid() == 0;
}

bool setEffectiveUser(int uid)
{
    return seteuid(uid_t(uid)) == 0;
}

bool setUser(int uid)
{
    return setresuid(uid_t(uid), uid_t(uid), uid_t(-1)) == 0;
}

namespace {

uid_t handedTo = 0;

int handOverOne(const char *path, const struct stat *, int, FTW *)
{
    return lchown(path, handedTo, gid_t(-1)) == 0 ? 0 : 1;
}

} // namespace

bool handOver(const QByteArray &path, int uid)
{
    handedTo = uid_t(uid);
    return nftw(path.constData(), handOverOne, 32, FTW_PHYS) == 0;
}

bool removeTree(const QByteArray &path)
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return !error;
}

RuntimeFolder::RuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray tmp = qEnvironmentVariableIsEmpty("TMPDIR") ? "/tmp" : qgetenv("TMPDIR");
    QByteArray path = tmp + "/chatsweep-runtime-XXXXXX";
    // Made by mkdtemp, its mode is 0700, as a runtime folder's must be.
    if (!mkdtemp(path.data()))
        return;
    m_path = path;
    qputenv("XDG_RUNTIME_DIR", m_path);
}

RuntimeFolder::~RuntimeFolder()
{
    if (m_path.isEmpty())
        return;
    removeTree(m_path);
    qunsetenv("XDG_RUNTIME_DIR");
}

bool hardLinksToldApart()
{
    return true;
}

bool namesAreBytes()
{
    return true;
}

qint64 localWallSeconds(qint64 t)
{
    const time_t raw = time_t(t);
    struct tm local;
    localtime_r(&raw, &local);
    return qint64(timegm(&local));
}

bool tzHasZoneRules()
{
    return true;
}

void setTrashHome(const QString &home, const QString &dataHome)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    // Discovery reads the native client's Documents from user-dirs.dirs.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
}

bool trashFollowsEnvironment()
{
    return true;
}

bool recycleBinSaysWhere()
{
    return true;
}

int trashedItems(const QString &dataHome)
{
    return QDir(dataHome + QStringLiteral("/Trash/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        .size();
}

QString usersFolder(const QString &winePrefix)
{
    return winePrefix + QStringLiteral("/drive_c/users");
}

bool FileSizeLimit::available()
{
    return true;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_saved = qint64(limit.rlim_cur);
    // Past the cap a write fails with EFBIG instead of killing the process.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active) {
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(m_saved);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (m_savedHandler)
        std::signal(SIGXFSZ, m_savedHandler);
}

} // namespace TestSystem
