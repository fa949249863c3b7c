#include "folderlisting.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "error.h"

// Where there is no POSIX directory interface.  QDirIterator cannot tell an
// unreadable folder from an empty one, so readability is tested first.
void listFolder(const std::string &path, ListingDetail detail,
                const std::function<void(const FolderEntry &)> &visit)
{
    const QString folder = displayPath(path);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable())
        throw Error(QStringLiteral("cannot list %1").arg(folder));

    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FolderEntry entry;
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        entry.name = nativePath(file.fileName());
        entry.kind = file.isFile() ? FolderEntry::Kind::File
            : file.isDir()         ? FolderEntry::Kind::Folder
                                   : FolderEntry::Kind::Other;
        entry.modifiedSeconds = 0;
        entry.modifiedNanoseconds = 0;
        if (detail == ListingDetail::KindAndModified && entry.kind == FolderEntry::Kind::File) {
            const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
            if (!modified.isValid())
                throw Error(QStringLiteral("cannot read the time of %1").arg(file.filePath()));
            // Rounded down, so a time before 1970 keeps its nanoseconds positive.
            const qint64 ms = modified.toMSecsSinceEpoch();
            const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
            entry.modifiedSeconds = seconds;
            entry.modifiedNanoseconds = long(ms - seconds * 1000) * 1000000L;
        }
        visit(entry);
    }
}

std::string nativePath(const QString &path)
{
    return path.toStdString();
}

QString displayPath(const std::string &path)
{
    return QString::fromStdString(path);
}
