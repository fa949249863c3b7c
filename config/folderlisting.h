#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QtGlobal>

// A folder listing that fails loudly: QDir and QDirIterator return nothing
// for a folder they cannot read, which would make an unreadable folder look
// empty.
struct FolderEntry
{
    enum class Kind { File, Folder, Link, Other };

    std::string name; // native bytes, as the file system holds them
    // listFolder follows symbolic links (a dangling one is Other); an
    // OpenFolder reports a link, or on Windows any reparse point, as Link.
    Kind kind = Kind::Other;
    // Last modification, seconds and nanoseconds since the epoch (UTC); filled
    // for files (and an OpenFolder's links) only, and only when asked for.
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

enum class ListingDetail { Kind, KindAndModified };

// Which folder an open folder is, as the file system tells folders apart
// (device and file number), so that one opened again by name later can be
// told from another put in its place.  Zero where the platform does not say.
struct FolderId
{
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    bool known() const { return device != 0 || file != 0; }
    bool operator==(const FolderId &other) const
    {
        return device == other.device && file == other.file;
    }
    bool operator!=(const FolderId &other) const { return !(*this == other); }
};

// Calls `visit` for every entry of the folder at `path` (native bytes) except
// "." and "..", in the order in which the file system returns them.  Throws
// Error when the folder cannot be opened or read (a plain file there
// included), or when a file's modification time cannot be read.
void listFolder(const std::string &path, ListingDetail detail,
                const std::function<void(const FolderEntry &)> &visit);

// An entry as OpenFolder::list reports it, without a copy of its name: the
// name lasts for the call only.
struct EntryView
{
    std::string_view name;
    FolderEntry::Kind kind = FolderEntry::Kind::Other;
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    // Where the modification time was read with the status: the bytes of a
    // file (or of a link itself) that has no other name; -1 elsewhere, and
    // where the platform does not say.
    qint64 size = -1;
};

// A folder held open below an account folder, so that everything in it is
// reached relative to it and no link, planted anywhere below the account
// folder, can lead elsewhere.  The account folder itself may be a link: the
// user chose it.  Move-only.
class OpenFolder
{
public:
    OpenFolder() = default;
    OpenFolder(OpenFolder &&other) noexcept;
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    ~OpenFolder();

    // The account folder at `path` (native bytes), links followed.  Not open
    // when nothing is there; throws Error when anything else keeps it from
    // being opened, a plain file there included.
    static OpenFolder account(const std::string &path);

    // The folder `name` directly inside this one, never through a link: not
    // open when nothing, or a link, stands there.  Throws Error when it
    // cannot be opened otherwise (a plain file, no permission).
    OpenFolder folder(const std::string &name) const;

    bool isOpen() const { return m_open; }
    // The folder's identity; unknown when it is not open or the platform
    // does not say.
    FolderId id() const;
    // The identity of the entry `name` directly inside, as it stands (a
    // link's own); unknown when it cannot be read or the platform does not
    // say.
    FolderId entryId(const std::string &name) const;
    // For messages only; never used to reach the folder again.
    const std::string &path() const { return m_path; }

    // As listFolder, but nothing is followed: a link is a Link, with its own
    // modification time.
    void list(ListingDetail detail, const std::function<void(const EntryView &)> &visit) const;

private:
    std::string m_path;
    bool m_open = false;
    int m_fd = -1; // where the platform has folder descriptors
};

// Native bytes of a path and back; on Unix these are the bytes the file
// system holds, elsewhere UTF-8.
std::string nativePath(const QString &path);
QString displayPath(const std::string &path);
