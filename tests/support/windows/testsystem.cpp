#include "testsystem.h"

#include <ctime>
#include <filesystem>

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

// The environment as the program started, before a test changes it: under
// Wine these are also the Linux side's, which decides where the trash is.
const QByteArray startXdgDataHome = qgetenv("XDG_DATA_HOME");
const QByteArray startHome = qgetenv("HOME");

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

namespace TestSystem {

bool writeFile(const QByteArray &path, const QByteArray &content)
{
    const QString name = QString::fromUtf8(path);
    if (!QDir().mkpath(QFileInfo(name).path()))
        return false;
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

bool setModified(const QByteArray &path, qint64 seconds, long nanoseconds)
{
    // Backup semantics open folders too.
    const HANDLE handle
        = CreateFileW(reinterpret_cast<const wchar_t *>(QString::fromUtf8(path).utf16()),
                      FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // 100 ns steps since 1601-01-01 UTC.
    const qint64 ticks = (seconds + 11644473600) * 10000000 + nanoseconds / 100;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xffffffff);
    time.dwHighDateTime = DWORD(quint64(ticks) >> 32);
    const bool done = SetFileTime(handle, nullptr, &time, &time) != 0;
    CloseHandle(handle);
    return done;
}

bool setLinkModified(const QByteArray &, qint64, long)
{
    return false;
}

bool hasSymbolicLinks()
{
    return false;
}

bool makeSymbolicLink(const QByteArray &, const QByteArray &)
{
    return false;
}

bool hasFifos()
{
    return false;
}

bool makeFifo(const QByteArray &)
{
    return false;
}

void releaseFifoReader(const QByteArray &) { }

bool hasModeBits()
{
    return false;
}

bool isRoot()
{
    return false;
}

bool setEffectiveUser(int)
{
    return false;
}

bool setUser(int)
{
    return false;
}

bool handOver(const QByteArray &, int)
{
    return false;
}

bool removeTree(const QByteArray &path)
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::u8path(path.toStdString()), error);
    return !error;
}

RuntimeFolder::RuntimeFolder() { }

RuntimeFolder::~RuntimeFolder() { }

bool hardLinksToldApart()
{
    return false;
}

bool namesAreBytes()
{
    return false;
}

qint64 localWallSeconds(qint64 t)
{
    const __time64_t raw = t;
    struct tm local;
    _localtime64_s(&local, &raw);
    return qint64(_mkgmtime64(&local));
}

bool tzHasZoneRules()
{
    return false;
}

void setTrashHome(const QString &, const QString &) { }

bool trashFollowsEnvironment()
{
    return false;
}

bool recycleBinSaysWhere()
{
    return !underWine();
}

int trashedItems(const QString &)
{
    if (!underWine())
        return -1;
    // Wine maps / to Z:.
    const QString dataHome = !startXdgDataHome.isEmpty()
        ? QString::fromLocal8Bit(startXdgDataHome)
        : QString::fromLocal8Bit(startHome) + QStringLiteral("/.local/share");
    if (!dataHome.startsWith(QLatin1Char('/')))
        return -1;
    return QDir(QStringLiteral("Z:") + dataHome + QStringLiteral("/Trash/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        .size();
}

QString usersFolder(const QString &)
{
    return QStringLiteral("C:/Users");
}

bool FileSizeLimit::available()
{
    return false;
}

FileSizeLimit::FileSizeLimit(qint64) { }

FileSizeLimit::~FileSizeLimit() = default;

} // namespace TestSystem
