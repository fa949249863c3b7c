#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QFile;
class QLockFile;
class QSaveFile;

// The record of the last clean: for every item moved, where it came from and
// where it now lies in the trash, so that the clean can be undone, even after
// a restart.  A small text file (ProgramFiles::cleanRecord), one line per item,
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

    // Written before the item moved where the bin names its place only
    // afterwards (Windows): no location.  The line written after the move
    // cancels it; one that stands alone is an item that never left, or one
    // that a kill caught between its move and that line.
    bool pending() const { return location.empty(); }

    bool operator==(const Entry &other) const
    {
        return folder == other.folder && root == other.root && original == other.original
            && location == other.location;
    }
};

// The items of the record at `path` that are not yet put back, in the order
// they were written.  Lines that are torn, damaged or of an unknown kind are
// skipped; a file without our first line holds nothing.  Empty when there is
// no file; throws Error when there is one that cannot be read.
std::vector<Entry> read(const QString &path);

// The same items, one at a time, without holding them all (false from
// `visit` stops); for a record of a million items.  Throws as read() does.
void forEach(const QString &path, const std::function<bool(const Entry &)> &visit);

// Whether the record at `path` holds any item at all, reading no further than
// its first one: a glance for the GUI thread.  A record whose items are all
// noted put back is removed by the undo that put them back, so only an undo
// cut short by a kill leaves one for which this says true and read() finds
// nothing.  Throws as read() does.
bool hasEntries(const QString &path);

// The lock file beside the record that a clean or an undo holds while it
// runs, so that two instances never work on the trash and the record at
// once.  A lock whose process has died is taken over.
class RunLock
{
public:
    explicit RunLock(const QString &recordPath);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    // False, at once, when another instance holds it.
    bool tryLock();
    // Whether another instance holds it now, without keeping it: false too
    // when it cannot be made at all (its folder not made yet).
    bool heldElsewhere();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// Where each item of read() begins in the file, in the same order: a few
// bytes an item for an undo of a million, which reads each line again with
// entryAt() when its turn comes.  Throws as read() does.
std::vector<std::uint64_t> standingOffsets(const QString &path);
// The item whose line begins at `offset` of the open record, or nothing
// when no whole item line is there.
std::optional<Entry> entryAt(QFile &file, std::uint64_t offset);

// Removes the record; true when none is left.
bool remove(const QString &path);

// Writes a record.  A new record replaces the old one only with its first
// item, so a clean that moves nothing keeps the previous clean undoable.
class Writer
{
public:
    enum Mode {
        Replace, // a new record, for a clean
        Continue, // notes on the record there, for an undo
    };
    // Tells the time that spaces the syncs out (tests give their own).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit Writer(const QString &path, Mode mode = Replace, Clock clock = {});
    // Calls finish().
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Makes sure the record can be written, before anything moves; append()
    // does it when not done yet.  Throws Error when it cannot.
    void prepare();
    // Appends the line of an item moved.  Throws Error when it cannot be
    // written.
    void append(const Entry &entry);
    // Notes (Continue mode) that an item of the record is back in its place,
    // so that an undo cut short does not count it again.
    void markPutBack(const Entry &entry);
    // True once a line could not be written: every later line is refused,
    // and a run stops before its next batch.
    bool failed() const { return m_failed; }
    // How often the lines written went to the disk.  Every line is written
    // at once (a kill loses nothing written); the file is synced when a line
    // comes syncInterval or more after the last sync, and at finish(), so
    // that a crash of the system loses at most the lines since the last
    // sync, and a run pays for a sync twice a second at most.
    static constexpr std::chrono::milliseconds syncInterval {500};
    int syncs() const { return m_syncs; }
    const QString &path() const { return m_path; }
    // Flushes the record to the disk; a new record that got no item leaves
    // the old one as it was.  Never throws.
    void finish();

private:
    // `whole`: a line that may take the old record's place (not one
    // without the bin's place, written before its move).
    void write(const std::string &line, bool whole = true);
    void writeLine(const std::string &line, bool whole);
    void syncNow();

    QString m_path;
    Mode m_mode;
    std::unique_ptr<QSaveFile> m_start;
    std::unique_ptr<QFile> m_file;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastSync;
    bool m_unsynced = false;
    int m_syncs = 0;
    bool m_failed = false;
};

// The text of one line, without its line break, and the line read back; for
// tests and tools that must see what a torn write leaves.
std::string lineFor(const Entry &entry, bool putBack = false);
std::string headerLine();

} // namespace CleanRecord
