#include "cleanrecord.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "error.h"

namespace {

const std::string magic = "chatsweep-clean-record 1";

std::uint32_t crc32(const std::string &text)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string hex8(std::uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = digits[value & 0xf];
    return text;
}

// Every byte outside printable ASCII, the blank and "%" become %XX, so a
// field holds no blank and no line break and any name survives.
std::string encoded(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7f && c != '%') {
            text += char(c);
        } else {
            text += '%';
            text += digits[c >> 4];
            text += digits[c & 0xf];
        }
    }
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decoded(const std::string &text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string withChecksum(const std::string &body)
{
    return hex8(crc32(body)) + ' ' + body;
}

// The body of a line whose checksum holds, or nothing.
std::optional<std::string> checkedBody(const std::string &line)
{
    if (line.size() < 9 || line[8] != ' ')
        return std::nullopt;
    const std::string body = line.substr(9);
    if (line.compare(0, 8, hex8(crc32(body))) != 0)
        return std::nullopt;
    return body;
}

std::vector<std::string> fields(const std::string &body)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = body.find(' ', start);
        result.push_back(body.substr(start, end - start));
        if (end == std::string::npos)
            return result;
        start = end + 1;
    }
}

// An item line ("F" a file, "D" a folder), a line written before an item
// whose place in the bin is known only once it has moved ("PF", "PD": no
// location), or a line noting that the undo put such an item back ("BF",
// "BD", "BPF", "BPD"), which sets `putBack`.
std::optional<CleanRecord::Entry> entryOf(const std::string &body, bool *putBack)
{
    std::vector<std::string> parts = fields(body);
    *putBack = !parts.empty() && parts[0].size() >= 2 && parts[0][0] == 'B';
    if (*putBack)
        parts[0].erase(0, 1);
    const bool pending = !parts.empty() && parts[0].size() == 2 && parts[0][0] == 'P';
    if (pending)
        parts[0].erase(0, 1);
    if (parts.size() != (pending ? 3u : 4u) || (parts[0] != "F" && parts[0] != "D"))
        return std::nullopt;
    const std::optional<std::string> root = decoded(parts[1]);
    const std::optional<std::string> original = decoded(parts[2]);
    const std::optional<std::string> location
        = pending ? std::optional<std::string>(std::string()) : decoded(parts[3]);
    if (!root || !original || !location || original->empty() || (!pending && location->empty()))
        return std::nullopt;
    CleanRecord::Entry entry;
    entry.folder = parts[0] == "D";
    entry.root = *root;
    entry.original = *original;
    entry.location = *location;
    return entry;
}

// False when the lines written so far may not have reached the disk.
bool sync(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return fdatasync(file.handle()) == 0;
#endif
}

// The line an item got before it moved, where the bin names its place only
// afterwards.
CleanRecord::Entry pendingOf(CleanRecord::Entry entry)
{
    entry.location.clear();
    return entry;
}

} // namespace

namespace CleanRecord {

std::string headerLine()
{
    return withChecksum(magic);
}

std::string lineFor(const Entry &entry, bool putBack)
{
    const std::string kind = std::string(putBack ? "B" : "") + (entry.pending() ? "P" : "")
        + (entry.folder ? "D " : "F ");
    return withChecksum(kind + encoded(entry.root) + ' ' + encoded(entry.original)
                        + (entry.pending() ? std::string() : ' ' + encoded(entry.location)));
}

namespace {

// Calls `visit` with the item of each line of the record at `path`, whether
// the line notes it put back, and where the line starts (false from it
// stops); a line whose checksum fails or that names no item is passed over.
// Read a line at a time so that a record of a million items is never held
// whole.  Nothing when there is no file or its first line is not ours;
// throws Error when it cannot be read.
template<typename Visit>
void eachEntry(const QString &path, Visit visit)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    bool headerSeen = false;
    std::string line;
    while (!file.atEnd()) {
        const qint64 at = file.pos();
        const QByteArray bytes = file.readLine();
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        if (!bytes.endsWith('\n'))
            return; // a last line without its line break is torn
        line.assign(bytes.constData(), std::size_t(bytes.size() - 1));
        if (!headerSeen) {
            const std::optional<std::string> body = checkedBody(line);
            if (!body || *body != magic)
                return;
            headerSeen = true;
            continue;
        }
        const std::optional<std::string> body = checkedBody(line);
        bool putBack = false;
        std::optional<Entry> entry = body ? entryOf(*body, &putBack) : std::nullopt;
        if (entry && !visit(std::move(*entry), putBack, at))
            return;
    }
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
}

} // namespace

std::vector<std::uint64_t> standingOffsets(const QString &path)
{
    // Eight bytes an item, and while notes are matched sixteen more: the
    // lines themselves stay in the file.
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> hashes;
    std::vector<std::pair<std::uint64_t, Entry>> notes;
    const std::hash<std::string> hash;
    eachEntry(path, [&](Entry &&entry, bool putBack, qint64 at) {
        const std::uint64_t key = hash(lineFor(entry));
        if (putBack) {
            notes.emplace_back(key, std::move(entry));
        } else {
            // Cancels the line written before it moved, as a note would.
            if (!entry.pending())
                notes.emplace_back(hash(lineFor(pendingOf(entry))), pendingOf(entry));
            offsets.push_back(std::uint64_t(at));
            hashes.push_back(key);
        }
        return true;
    });
    if (notes.empty())
        return offsets;

    // A note cancels the earliest line of the same item still standing.
    std::vector<std::uint32_t> byHash(offsets.size());
    for (std::size_t i = 0; i < byHash.size(); ++i)
        byHash[i] = std::uint32_t(i);
    std::stable_sort(byHash.begin(), byHash.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return hashes[a] < hashes[b]; });
    std::vector<bool> cancelled(offsets.size(), false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    for (const auto &note : notes) {
        auto it
            = std::lower_bound(byHash.begin(), byHash.end(), note.first,
                               [&](std::uint32_t i, std::uint64_t key) { return hashes[i] < key; });
        for (; it != byHash.end() && hashes[*it] == note.first; ++it) {
            if (cancelled[*it])
                continue;
            // Equal hashes are not yet the same item: the line tells.
            const std::optional<Entry> entry = entryAt(file, offsets[*it]);
            if (entry && *entry == note.second) {
                cancelled[*it] = true;
                break;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!cancelled[i])
            offsets[kept++] = offsets[i];
    }
    offsets.resize(kept);
    offsets.shrink_to_fit();
    return offsets;
}

std::optional<Entry> entryAt(QFile &file, std::uint64_t offset)
{
    if (!file.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = file.readLine();
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    bytes.chop(1);
    const std::optional<std::string> body = checkedBody(bytes.toStdString());
    bool putBack = false;
    std::optional<Entry> entry = body ? entryOf(*body, &putBack) : std::nullopt;
    if (!entry || putBack)
        return std::nullopt;
    return entry;
}

std::vector<Entry> read(const QString &path)
{
    std::vector<Entry> entries;
    std::vector<bool> cancelled;
    // A note cancels the earliest line of the same item still standing.  An
    // undo cut short after a million items leaves a million notes: looking
    // each up by its line, rather than searching and erasing, keeps that
    // linear.
    std::unordered_map<std::string, std::deque<std::size_t>> standing;
    eachEntry(path, [&](Entry &&entry, bool putBack, qint64) {
        const std::string key = lineFor(entry);
        if (!putBack) {
            // Its line after the move stands for the one written before.
            if (!entry.pending()) {
                const auto before = standing.find(lineFor(pendingOf(entry)));
                if (before != standing.end() && !before->second.empty()) {
                    cancelled[before->second.front()] = true;
                    before->second.pop_front();
                }
            }
            standing[key].push_back(entries.size());
            entries.push_back(std::move(entry));
            cancelled.push_back(false);
            return true;
        }
        const auto found = standing.find(key);
        if (found != standing.end() && !found->second.empty()) {
            cancelled[found->second.front()] = true;
            found->second.pop_front();
        }
        return true;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (cancelled[i])
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    return entries;
}

void forEach(const QString &path, const std::function<bool(const Entry &)> &visit)
{
    // A note that an item is back cancels a line before it, and so does an
    // item's line the one written before it moved, so only a record without
    // either (any record a clean has just written on Linux) can be visited
    // as it is read.
    bool notesPutBack = false;
    eachEntry(path, [&](Entry &&entry, bool putBack, qint64) {
        notesPutBack = putBack || entry.pending();
        return !notesPutBack;
    });
    if (notesPutBack) {
        // By the offsets of the items still standing, a few bytes each,
        // rather than every item held at once.
        const std::vector<std::uint64_t> offsets = standingOffsets(path);
        QFile file(path);
        if (!offsets.empty() && !file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        for (const std::uint64_t offset : offsets) {
            const std::optional<Entry> entry = entryAt(file, offset);
            if (!entry)
                throw Error(QStringLiteral("%1 changed while it was read").arg(path));
            if (!visit(*entry))
                return;
        }
        return;
    }
    eachEntry(path, [&](Entry &&entry, bool, qint64) { return visit(entry); });
}

bool hasEntries(const QString &path)
{
    bool any = false;
    eachEntry(path, [&any](Entry &&, bool, qint64) {
        any = true;
        return false;
    });
    return any;
}

RunLock::RunLock(const QString &recordPath)
    : m_lock(std::make_unique<QLockFile>(recordPath + QLatin1String(".lock")))
{
    // A clean of a million items may run for long: only a dead process
    // leaves a lock that may be taken over, never an old one.
    m_lock->setStaleLockTime(0);
}

RunLock::~RunLock() = default;

bool RunLock::tryLock()
{
    return m_lock->tryLock(0);
}

bool RunLock::heldElsewhere()
{
    if (m_lock->tryLock(0)) {
        m_lock->unlock();
        return false;
    }
    return m_lock->error() == QLockFile::LockFailedError;
}

bool remove(const QString &path)
{
    return QFile::remove(path) || !QFile::exists(path);
}

Writer::Writer(const QString &path, Mode mode, Clock clock)
    : m_path(path)
    , m_mode(mode)
    , m_clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now))
{ }

Writer::~Writer()
{
    finish();
}

void Writer::prepare()
{
    if (m_start || m_file)
        return;
    if (m_mode == Continue) {
        auto file = std::make_unique<QFile>(m_path);
        if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
            throw Error(QStringLiteral("cannot open %1: %2").arg(m_path, file->errorString()));
        // A clean killed in the middle of a line left a torn one: ended
        // here, it cannot swallow the first note.
        char last = '\n';
        if (file->size() > 0 && file->seek(file->size() - 1) && file->getChar(&last) && last != '\n'
            && file->write("\n", 1) != 1)
            throw Error(QStringLiteral("cannot write %1: %2").arg(m_path, file->errorString()));
        m_file = std::move(file);
        return;
    }
    // The user's own folder may not exist before the first clean.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("cannot start %1: cannot make %2").arg(m_path, folder));
    // The header and the first line take the old record's place together.
    // The header is flushed here, so that a full disk or a folder that takes
    // no file stops the run before anything moves.
    auto start = std::make_unique<QSaveFile>(m_path);
    const std::string header = headerLine() + '\n';
    if (!start->open(QIODevice::WriteOnly)
        || start->write(header.data(), qint64(header.size())) != qint64(header.size())
        || !start->flush()) {
        const QString why = start->errorString();
        start->cancelWriting();
        throw Error(QStringLiteral("cannot start %1: %2").arg(m_path, why));
    }
    m_start = std::move(start);
}

void Writer::write(const std::string &line, bool whole)
{
    // After a failed write the file may end in a torn line, which the next
    // line would join and spoil: nothing more goes in.
    if (m_failed)
        throw Error(QStringLiteral("%1 could not be written earlier in this run").arg(m_path));
    try {
        writeLine(line, whole);
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void Writer::writeLine(const std::string &line, bool whole)
{
    prepare();
    if (m_start) {
        // Qt 5's commit() can succeed after a write that a full disk cut
        // short: without the flush, the old record would give way to a torn
        // or empty one.
        const bool written = m_start->write(line.data(), qint64(line.size())) == qint64(line.size())
            && m_start->flush();
        // A line without the bin's place comes before its move, which the
        // shell may still refuse: the old record gives way only to a line
        // whose item has moved, else a run whose first item stayed would
        // take the last clean's undo away.
        if (written && !whole)
            return;
        if (!written || !m_start->commit()) {
            const QString why = m_start->errorString();
            m_start->cancelWriting();
            m_start.reset();
            throw Error(QStringLiteral("cannot write %1: %2").arg(m_path, why));
        }
        m_start.reset();
        auto file = std::make_unique<QFile>(m_path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw Error(QStringLiteral("cannot open %1: %2").arg(m_path, file->errorString()));
        m_file = std::move(file);
        // The commit has synced the header and the first line.
        m_lastSync = m_clock();
        return;
    }
    // One write of a whole line: a kill comes before or after it.
    if (m_file->write(line.data(), qint64(line.size())) != qint64(line.size()))
        throw Error(QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString()));
    m_unsynced = true;
    // By time, not by count: a sync waits for whatever else the disk has to
    // write, so that one every few dozen lines could take a sixth of a clean.
    const auto now = m_clock();
    if (now - m_lastSync >= syncInterval)
        syncNow();
}

void Writer::syncNow()
{
    if (!sync(*m_file))
        throw Error(QStringLiteral("cannot write %1 to the disk").arg(m_path));
    ++m_syncs;
    m_unsynced = false;
    m_lastSync = m_clock();
}

void Writer::append(const Entry &entry)
{
    write(lineFor(entry) + '\n', !entry.pending());
}

void Writer::markPutBack(const Entry &entry)
{
    write(lineFor(entry, true) + '\n');
}

void Writer::finish()
{
    if (m_start) {
        m_start->cancelWriting();
        m_start.reset();
    }
    if (!m_file)
        return;
    if (m_unsynced) {
        try {
            syncNow();
        } catch (const Error &) {
            // Never throws: the lines are written, only perhaps not yet on
            // the disk.
        }
    }
    m_file->close();
    m_file.reset();
}

} // namespace CleanRecord
