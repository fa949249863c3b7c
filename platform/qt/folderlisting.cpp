#include "folderlisting.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <utility>

#include "error.h"

namespace {

// Qt cannot read a link's own times, so below an account folder a symbolic
// link or a junction (the reparse points that lead elsewhere) is left alone:
// never entered, never selected.
bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction();
}

void checkListable(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable())
        throw Error(QStringLiteral("cannot list %1").arg(folder));
}

void readModified(const QFileInfo &file, FolderEntry &entry)
{
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    if (!modified.isValid())
        throw Error(QStringLiteral("cannot read the time of %1").arg(file.filePath()));
    // Rounded down, so a time before 1970 keeps its nanoseconds positive.
    const qint64 ms = modified.toMSecsSinceEpoch();
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    entry.modifiedSeconds = seconds;
    entry.modifiedNanoseconds = long(ms - seconds * 1000) * 1000000L;
}

void listEntries(const QString &folder, ListingDetail detail, bool followLinks,
                 const std::function<void(const FolderEntry &)> &visit)
{
    checkListable(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FolderEntry entry;
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        entry.name = nativePath(file.fileName());
        entry.kind = !followLinks && isLink(file) ? FolderEntry::Kind::Other
            : file.isFile()                       ? FolderEntry::Kind::File
            : file.isDir()                        ? FolderEntry::Kind::Folder
                                                  : FolderEntry::Kind::Other;
        entry.modifiedSeconds = 0;
        entry.modifiedNanoseconds = 0;
        if (detail == ListingDetail::KindAndModified && entry.kind == FolderEntry::Kind::File) {
            // Gone since the folder was read (the client removes its own
            // caches at any time): no entry.
            if (!QFileInfo::exists(file.filePath()) && !QFileInfo(file.filePath()).isSymLink())
                continue;
            readModified(file, entry);
        }
        visit(entry);
    }
}

} // namespace

// Where there is no POSIX directory interface.  QDirIterator cannot tell an
// unreadable folder from an empty one, so readability is tested first.
void listFolder(const std::string &path, ListingDetail detail,
                const std::function<void(const FolderEntry &)> &visit)
{
    listEntries(displayPath(path), detail, true, visit);
}

// Without folder descriptors the folder is named by its path each time; what
// keeps a link from leading out is that none is ever entered.
OpenFolder::OpenFolder(OpenFolder &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_open(std::exchange(other.m_open, false))
{ }

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    m_path = std::move(other.m_path);
    m_open = std::exchange(other.m_open, false);
    return *this;
}

OpenFolder::~OpenFolder() = default;

OpenFolder OpenFolder::account(const std::string &path)
{
    OpenFolder result;
    result.m_path = path;
    const QFileInfo info(displayPath(path));
    if (!info.exists() && !info.isSymLink()) {
        // Windows says "not found" below a plain file too, where POSIX says
        // "not a folder": the nearest ancestor that exists tells them apart.
        QFileInfo ancestor(info.absolutePath());
        while (!ancestor.exists() && ancestor.absolutePath() != ancestor.absoluteFilePath())
            ancestor.setFile(ancestor.absolutePath());
        if (ancestor.exists() && !ancestor.isDir())
            throw Error("cannot open the folder " + path + ": "
                        + nativePath(QDir::toNativeSeparators(ancestor.filePath()))
                        + " is not a folder");
        return result;
    }
    if (!info.isDir())
        throw Error("cannot open the folder " + path + ": not a folder");
    result.m_open = true;
    return result;
}

FolderId OpenFolder::id() const
{
    // Qt names no file number: a folder put in another's place after the
    // scan is not told apart here.
    return {};
}

FolderId OpenFolder::entryId(const std::string &) const
{
    return {};
}

OpenFolder OpenFolder::folder(const std::string &name) const
{
    OpenFolder result;
    result.m_path = m_path + "/" + name;
    const QFileInfo info(displayPath(result.m_path));
    if (isLink(info) || (!info.exists() && !info.isSymLink()))
        return result;
    if (!info.isDir())
        throw Error("cannot open the folder " + result.m_path + ": not a folder");
    result.m_open = true;
    return result;
}

void OpenFolder::list(ListingDetail detail,
                      const std::function<void(const EntryView &)> &visit) const
{
    listEntries(displayPath(m_path), detail, false, [&](const FolderEntry &entry) {
        visit({entry.name, entry.kind, entry.modifiedSeconds, entry.modifiedNanoseconds});
    });
}

std::string nativePath(const QString &path)
{
    return path.toStdString();
}

QString displayPath(const std::string &path)
{
    return QString::fromStdString(path);
}
