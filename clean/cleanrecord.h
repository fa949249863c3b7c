#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

class QFile;

// The record of the last clean: for every item moved, where it came from and
// where it now lies in the trash, so that the clean can be undone, even after
// a restart.  A small text file beside "config.json", one line per item,
// written as the run goes.  Every line carries its own checksum and ends in a
// line break, so a run killed in the middle leaves a record whose whole lines
// are exactly the items moved by then, and a torn last line is ignored.
namespace CleanRecord {

struct Entry
{
    bool folder = false;
    // Native bytes: the account folder the item was found in (the one folder
    // on its way that may be a link), the item's original full path below
    // it, and where it lies in the trash in the form the Recycle Bin gave it
    // (on freedesktop systems the full path of the item in a trash's files/
    // folder).
    std::string root;
    std::string original;
    std::string location;

    bool operator==(const Entry &other) const
    {
        return folder == other.folder && root == other.root && original == other.original
            && location == other.location;
    }
};

// The record's file name, joined to the program folder.
QString pathIn(const QString &workingDir);

// The whole lines of the record at `path`, in the order they were written.
// Lines that are torn, damaged or of an unknown kind are skipped; a file
// without our first line holds nothing.  Empty when there is no file; throws
// Error when there is one that cannot be read.
std::vector<Entry> read(const QString &path);

// Removes the record; true when none is left.
bool remove(const QString &path);

// Writes a new record.  Nothing happens until the first item: then the old
// record, if any, is replaced at once, so a clean that moves nothing keeps the
// previous clean undoable.
class Writer
{
public:
    explicit Writer(const QString &path);
    // Calls finish().
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Appends one whole line.  Throws Error when it cannot be written.
    void append(const Entry &entry);
    // Flushes the record to the disk.  Never throws.
    void finish();

private:
    QString m_path;
    std::unique_ptr<QFile> m_file;
    int m_sinceSync = 0;
};

// The text of one line, without its line break, and the line read back; for
// tests and tools that must see what a torn write leaves.
std::string lineFor(const Entry &entry);
std::string headerLine();

} // namespace CleanRecord
