#pragma once

#include <functional>
#include <string>

#include <QtGlobal>

// A folder listing that fails loudly: QDir and QDirIterator return nothing
// for a folder they cannot read, which would make an unreadable folder look
// empty.
struct FolderEntry
{
    enum class Kind { File, Folder, Other };

    std::string name; // native bytes, as the file system holds them
    Kind kind = Kind::Other; // after following a symbolic link; a dangling one is Other
    // Last modification, seconds and nanoseconds since the epoch (UTC); filled
    // for files only, and only when asked for.
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

enum class ListingDetail { Kind, KindAndModified };

// Calls `visit` for every entry of the folder at `path` (native bytes) except
// "." and "..", in the order in which the file system returns them.  Throws
// Error when the folder cannot be opened or read (a plain file there
// included), or when a file's modification time cannot be read.
void listFolder(const std::string &path, ListingDetail detail,
                const std::function<void(const FolderEntry &)> &visit);

// Native bytes of a path and back; on Unix these are the bytes the file
// system holds, elsewhere UTF-8.
std::string nativePath(const QString &path);
QString displayPath(const std::string &path);
