// The record of a clean and the undo that reads it: what a torn or damaged
// record still holds, and a real clean put back from a trash in a temporary
// home, with the cases an undo must leave alone.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "accountfixture.h"
#include "cleaningrun.h"
#include "cleanrecord.h"
#include "configjson.h"
#include "error.h"
#include "fixturetree.h"
#include "layoutfixture.h"
#include "programfiles.h"
#include "recyclebin.h"
#include "trashinfo.h"
#include "trashorphans.h"
#include "undorun.h"

using CleanRecord::Entry;
using Tree = std::map<std::string, std::string>;

namespace QTest {
template<>
char *toString(const std::string &text)
{
    return qstrdup(text.c_str());
}
template<>
char *toString(const Tree &tree)
{
    std::string joined;
    for (const auto &entry : tree)
        joined += "\n  " + entry.first + ": " + entry.second.substr(0, 60);
    return qstrdup(joined.c_str());
}
} // namespace QTest

Q_DECLARE_METATYPE(std::vector<Entry>)

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray lineOf(const Entry &entry)
{
    return QByteArray::fromStdString(CleanRecord::lineFor(entry)) + '\n';
}

QByteArray header()
{
    return QByteArray::fromStdString(CleanRecord::headerLine()) + '\n';
}

const std::vector<Entry> someEntries = {
    {false, "/data/a", "/data/a/Image/Image/x.jpg", "/home/Trash/files/x.jpg"},
    {true, "/data/a", "/data/a/FileStorage/File/2019-02", "/home/Trash/files/2019-02"},
    {false, "", "/data/b c/%41 \n\xff\t.txt", "/mnt/.Trash-0/files/%41 \n\xff\t.2.txt"},
};

// A UndoRun whose trash is a script: each original path gets its outcome.
class ScriptedTrashRestore : public TrashRestore
{
public:
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> asked;

    Outcome putBack(const Entry &entry, std::string &why) override
    {
        asked.push_back(entry.original);
        why = "scripted failure";
        const auto found = outcomes.find(entry.original);
        return found == outcomes.end() ? Outcome::PutBack : found->second;
    }
};

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void recordRoundTrip();
    void tornRecord();
    void damagedRecord_data();
    void damagedRecord();
    void linesBeforeTheMove_data();
    void linesBeforeTheMove();
    void lineWithoutPlaceUndone();
    void recordReplacedAtFirstItem();
    void syncSpacing_data();
    void syncSpacing();
    void failedItemsKept();
    void pendingLinesAsked();
    void recordOnFullDisk_data();
    void recordOnFullDisk();

    void cleanThenUndo();
    void leftAlone_data();
    void leftAlone();
    void linkOnTheWayBack();
    void killedClean();
    void killedMidMove_data();
    void killedMidMove();
    void notedButNotMoved();
    void orphanSweep_data();
    void goneBeforeItsTurn_data();
    void twoInstances_data();
    void forgedRecord_data();
    void forgedRecord();
    void throughLinks_data();
    void swappedAfterScan_data();
    void swappedAfterScan();
    void swappedDuringScan_data();
    void swappedDuringScan();
    void throughLinks();
    void twoInstances();
    void goneBeforeItsTurn();
    void orphanSweep();
    void sweptBeforeUndo_data();
    void sweptBeforeUndo();
    void undoCutShort();
    void folderMadeAgain();
    void layouts_data();
    void layouts();
    void unwritableRecord();

private:
    // Cleans the fixture account with a record; returns the run's total.
    int clean();
    std::string trashPart(const char *part, const std::string &name = {}) const
    {
        return m_trash + "/" + part + (name.empty() ? "" : "/" + name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_account;
    std::string m_trash;
    QString m_record;
};

void TestUndo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const std::string root = m_dir->path().toStdString();
    QCOMPARE(FixtureTree::makeFolder(root + "/home"), std::string());
    qputenv("HOME", QByteArray::fromStdString(root + "/home"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/home/share"));
    m_trash = root + "/home/share/Trash";
    m_account = root + "/data/wxid_a";
    QCOMPARE(FixtureTree::makeFolder(root + "/data"), std::string());
    m_record = ProgramFiles::of(m_dir->path()).cleanRecord();
}

void TestUndo::cleanup()
{
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir->path().toStdString(), ignored);
    m_dir.reset();
}

namespace {

// The record as forEach hands it out, which must be what read() gives.
std::vector<Entry> visited(const QString &path)
{
    std::vector<Entry> entries;
    CleanRecord::forEach(path, [&](const Entry &entry) {
        entries.push_back(entry);
        return true;
    });
    return entries;
}

// The record as the undo reads it, a line at a time from its offsets, which
// must be what read() gives.
std::vector<Entry> atOffsets(const QString &path)
{
    std::vector<Entry> entries;
    QFile file(path);
    const std::vector<std::uint64_t> offsets = CleanRecord::standingOffsets(path);
    if (!offsets.empty() && !file.open(QIODevice::ReadOnly))
        return {};
    for (std::uint64_t offset : offsets) {
        const std::optional<Entry> entry = CleanRecord::entryAt(file, offset);
        if (!entry)
            return {};
        entries.push_back(*entry);
    }
    return entries;
}

} // namespace

void TestUndo::recordRoundTrip()
{
    {
        CleanRecord::Writer writer(m_record);
        for (const Entry &entry : someEntries)
            writer.append(entry);
    }
    QCOMPARE(CleanRecord::read(m_record), someEntries);
}

// Cut at every byte, the record holds exactly the lines that are whole.
void TestUndo::tornRecord()
{
    QByteArray whole = header();
    std::vector<int> lineEnds;
    for (const Entry &entry : someEntries) {
        whole += lineOf(entry);
        lineEnds.push_back(whole.size());
    }
    for (int cut = 0; cut <= whole.size(); ++cut) {
        QVERIFY(writeBytes(m_record, whole.left(cut)));
        std::size_t expected = 0;
        while (expected < lineEnds.size() && lineEnds[expected] <= cut)
            ++expected;
        const std::vector<Entry> read = CleanRecord::read(m_record);
        QVERIFY2(read.size() == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY(std::equal(read.begin(), read.end(), someEntries.begin()));
        QVERIFY2(visited(m_record) == read, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(atOffsets(m_record) == read, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        // The window's glance at start-up agrees with the whole reading.
        QVERIFY2(CleanRecord::hasEntries(m_record) == !read.empty(),
                 qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestUndo::damagedRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<Entry>>("expected");

    const QByteArray first = lineOf(someEntries[0]);
    const QByteArray second = lineOf(someEntries[1]);
    QByteArray flipped = second;
    flipped[20] = char(flipped[20] ^ 0x01);
    QTest::newRow("a damaged line is skipped") << header() + first + flipped
            + lineOf(someEntries[2]) << std::vector<Entry> {someEntries[0], someEntries[2]};
    QTest::newRow("zeros after a power cut") << header() + first + QByteArray(512, '\0') + "\n"
                                             << std::vector<Entry> {someEntries[0]};
    QTest::newRow("no first line") << first + second << std::vector<Entry> {};
    QTest::newRow("another file") << QByteArray("{\"data_dir\": []}\n") << std::vector<Entry> {};
    QByteArray wrongKind = QByteArray::fromStdString(
        CleanRecord::lineFor(someEntries[0]).substr(9).replace(0, 1, "X"));
    QTest::newRow("unknown kind") << header() + first
            + QByteArray::fromStdString(CleanRecord::lineFor(someEntries[1])).left(9) + wrongKind
            + "\n" << std::vector<Entry> {someEntries[0]};
    QTest::newRow("empty file") << QByteArray() << std::vector<Entry> {};
}

void TestUndo::damagedRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<Entry>, expected);
    QVERIFY(writeBytes(m_record, bytes));
    QCOMPARE(CleanRecord::read(m_record), expected);
    QCOMPARE(visited(m_record), expected);
    QCOMPARE(atOffsets(m_record), expected);
    QCOMPARE(CleanRecord::hasEntries(m_record), !expected.empty());
}

void TestUndo::linesBeforeTheMove_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<Entry>>("expected");

    // Where the bin names an item's place only once it has moved, a line
    // without it comes first, and the item's own line after the move.
    std::vector<Entry> before = someEntries;
    for (Entry &entry : before)
        entry.location.clear();
    const QByteArray b0 = lineOf(before[0]);
    const QByteArray b1 = lineOf(before[1]);
    const QByteArray b2 = lineOf(before[2]);
    const QByteArray a0 = lineOf(someEntries[0]);
    const QByteArray a1 = lineOf(someEntries[1]);
    QTest::newRow("before and after: the item once")
        << header() + b0 + a0 << std::vector<Entry> {someEntries[0]};
    QTest::newRow("killed between its move and its line")
        << header() + b0 << std::vector<Entry> {before[0]};
    QTest::newRow("the second caught between, the first done")
        << header() + b0 + a0 + b1 << std::vector<Entry> {someEntries[0], before[1]};
    QTest::newRow("the line after cancels only its own")
        << header() + b0 + b1 + a1 << std::vector<Entry> {before[0], someEntries[1]};
    QTest::newRow("a name in no encoding, before only")
        << header() + b2 << std::vector<Entry> {before[2]};
    QTest::newRow("put back after its line") << header() + b0 + a0
            + QByteArray::fromStdString(CleanRecord::lineFor(someEntries[0], true))
            + "\n" << std::vector<Entry> {};
    QTest::newRow("put back, never more than its line before")
        << header() + b0 + QByteArray::fromStdString(CleanRecord::lineFor(before[0], true)) + "\n"
        << std::vector<Entry> {};
}

// The line written before an item moved stands until the item's own line
// comes, for read(), forEach() and the undo's offsets alike.
void TestUndo::linesBeforeTheMove()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<Entry>, expected);
    QVERIFY(writeBytes(m_record, bytes));
    QCOMPARE(CleanRecord::read(m_record), expected);
    QCOMPARE(visited(m_record), expected);
    QCOMPARE(atOffsets(m_record), expected);
    {
        CleanRecord::Writer writer(m_record);
        for (const Entry &entry : expected)
            writer.append(entry);
    }
    QCOMPARE(CleanRecord::read(m_record), expected);
}

// Lines without a place in the bin (written on Windows before the move)
// in a record read here: an item still in its place is nothing to do, one
// that is not is not looked for, and nothing moves.
void TestUndo::lineWithoutPlaceUndone()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const Entry there {false, m_account, m_account + "/Video/old.mp4", {}};
    const Entry gone {false, m_account, m_account + "/Video/gone.mp4", {}};
    QVERIFY(writeBytes(m_record, header() + lineOf(there) + lineOf(gone)));

    UndoRun undo(m_record);
    undo.setAccountFolders({m_account});
    undo.load();
    QCOMPARE(undo.total(), 2);
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.inPlace, 1);
    QCOMPARE(summary.notInTrash, 1);
    QCOMPARE(summary.files + summary.folders + summary.placeTaken + summary.failed, 0);
    QCOMPARE(AccountFixture::contents(m_account), before);
    QVERIFY(!QFile::exists(m_record));
}

// A clean that moves nothing leaves the last clean undoable.
void TestUndo::recordReplacedAtFirstItem()
{
    {
        CleanRecord::Writer writer(m_record);
        writer.append(someEntries[0]);
    }
    {
        CleanRecord::Writer unused(m_record);
    }
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {someEntries[0]});
    // A line written before its move, without the bin's place, whose move
    // the shell then refused: the last clean's undo stays.
    Entry refused = someEntries[1];
    refused.location.clear();
    {
        CleanRecord::Writer firstRefused(m_record);
        firstRefused.append(refused);
    }
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {someEntries[0]});
    CleanRecord::Writer writer(m_record);
    writer.append(refused);
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {someEntries[0]});
    writer.append(someEntries[1]);
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {someEntries[1]});
    writer.append(someEntries[2]);
    QCOMPARE(CleanRecord::read(m_record), (std::vector<Entry> {someEntries[1], someEntries[2]}));
}

// The record goes to the disk by time: every line is in the file as soon as
// it is appended, synced when half a second has passed since the last sync,
// and once more at the end when anything came after it.  The first line's
// commit syncs the header and that line.
void TestUndo::syncSpacing_data()
{
    QTest::addColumn<QList<int>>("lineTimes"); // ms after the first line
    QTest::addColumn<int>("syncsWhileWriting");
    QTest::addColumn<int>("syncsAtEnd");
    QTest::newRow("one line") << QList<int> {0} << 0 << 0;
    QTest::newRow("a burst") << QVector<int>(200, 0).toList() << 0 << 1;
    QTest::newRow("just under the interval") << QList<int> {0, 250, 499} << 0 << 1;
    QTest::newRow("at the interval") << QList<int> {0, 499, 500} << 1 << 1;
    QTest::newRow("a line every 100 ms")
        << QList<int> {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100} << 2 << 3;
    QTest::newRow("slow lines") << QList<int> {0, 2000, 4000, 6000} << 3 << 3;
    QTest::newRow("a pause, then a burst") << QList<int> {0, 10, 5000, 5001, 5002} << 1 << 2;
}

void TestUndo::syncSpacing()
{
    QFETCH(QList<int>, lineTimes);
    QFETCH(int, syncsWhileWriting);
    QFETCH(int, syncsAtEnd);

    const auto start = std::chrono::steady_clock::now();
    auto now = start;
    CleanRecord::Writer writer(m_record, CleanRecord::Writer::Replace, [&now] { return now; });
    std::vector<Entry> written;
    for (int i = 0; i < lineTimes.size(); ++i) {
        now = start + std::chrono::milliseconds(lineTimes[i]);
        Entry entry = someEntries[std::size_t(i) % someEntries.size()];
        entry.original += std::to_string(i);
        writer.append(entry);
        written.push_back(entry);
        // Written before anything else happens, synced or not.
        QCOMPARE(CleanRecord::read(m_record).size(), written.size());
    }
    QCOMPARE(writer.syncs(), syncsWhileWriting);
    writer.finish();
    QCOMPARE(writer.syncs(), syncsAtEnd);
    QCOMPARE(CleanRecord::read(m_record), written);
}

// Only an item that could not be handled for another reason than its place
// or its absence stays in the record, to be tried again.
void TestUndo::failedItemsKept()
{
    {
        CleanRecord::Writer writer(m_record);
        for (const Entry &entry : someEntries)
            writer.append(entry);
    }
    auto back = std::make_unique<ScriptedTrashRestore>();
    ScriptedTrashRestore &script = *back;
    script.outcomes[someEntries[0].original] = TrashRestore::Outcome::Failed;
    script.outcomes[someEntries[2].original] = TrashRestore::Outcome::PlaceTaken;
    UndoRun undo(m_record, std::move(back));
    undo.load();
    QCOMPARE(undo.total(), 3);
    std::vector<int> progress;
    undo.setProgress([&](int handled) { progress.push_back(handled); });
    const UndoRun::Summary summary = undo.run();

    const std::vector<std::string> lastFirst
        = {someEntries[2].original, someEntries[1].original, someEntries[0].original};
    QCOMPARE(script.asked, lastFirst);
    QCOMPARE(progress, (std::vector<int> {1, 2, 3}));
    QCOMPARE(summary.files, 0);
    QCOMPARE(summary.folders, 1);
    QCOMPARE(summary.placeTaken, 1);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {someEntries[0]});

    script.outcomes.clear();
    UndoRun again(m_record, std::make_unique<ScriptedTrashRestore>());
    again.load();
    QCOMPARE(again.run().files, 1);
    QVERIFY(!QFile::exists(m_record));
}

// Lines written before their moves, without the bin's place: only the last
// can be an item that a kill caught after its move; one before others was
// refused and never left, and the bin is not asked for its place.
void TestUndo::pendingLinesAsked()
{
    Entry refused = someEntries[0];
    refused.location.clear();
    Entry caught = someEntries[2];
    caught.location.clear();
    {
        CleanRecord::Writer writer(m_record);
        writer.append(refused);
        writer.append(someEntries[1]);
        writer.append(caught);
    }
    auto back = std::make_unique<ScriptedTrashRestore>();
    ScriptedTrashRestore &script = *back;
    UndoRun undo(m_record, std::move(back));
    undo.load();
    QCOMPARE(undo.total(), 3);
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(script.asked, (std::vector<std::string> {caught.original, someEntries[1].original}));
    QCOMPARE(summary.inPlace, 1);
    QCOMPARE(summary.files + summary.folders, 2);
}

void TestUndo::recordOnFullDisk_data()
{
    QTest::addColumn<int>("freePages");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("full from the start") << 0 << 200;
    QTest::newRow("room for the header only") << 1 << 5000;
    QTest::newRow("room for the first line") << 1 << 3000;
    QTest::newRow("full after a few lines") << 2 << 700;
}

// A full disk never leaves a record that has lost what the last clean or this
// one moved: whatever the writer accepted is there, and while it accepted
// nothing, the previous record is as it was.
void TestUndo::recordOnFullDisk()
{
    QFETCH(int, freePages);
    QFETCH(int, lineLength);
    const std::string disk = m_dir->path().toStdString() + "/disk";
    QCOMPARE(FixtureTree::makeFolder(disk), std::string());
    // Four pages: the previous record, the filler, and what is left free.
    if (mount("chatsweep-test", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        QSKIP("mounting a small tmpfs needs root");
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount {disk};

    const QString record = QString::fromStdString(disk + "/last-clean.record");
    {
        CleanRecord::Writer previous(record);
        previous.append(someEntries[0]);
    }
    const std::string filler(std::size_t(4 - 1 - freePages) * 4096, 'x');
    if (!filler.empty())
        QCOMPARE(FixtureTree::writeFile(disk + "/filler", filler), std::string());

    std::vector<Entry> accepted;
    bool refused = false;
    {
        CleanRecord::Writer writer(record);
        for (int i = 0; i < 20 && !refused; ++i) {
            const Entry entry {false, "/data/a",
                               "/data/a/Files/" + std::to_string(i) + std::string(lineLength, 'n'),
                               "/home/Trash/files/" + std::to_string(i)};
            try {
                writer.append(entry);
                accepted.push_back(entry);
            } catch (const Error &) {
                refused = true;
                QVERIFY(writer.failed());
                QVERIFY_EXCEPTION_THROWN(writer.append(someEntries[1]), Error);
            }
        }
    }
    QVERIFY2(refused, "the disk never ran full");
    const std::vector<Entry> expected
        = accepted.empty() ? std::vector<Entry> {someEntries[0]} : accepted;
    QCOMPARE(CleanRecord::read(record), expected);
    QCOMPARE(visited(record), expected);
}

int TestUndo::clean()
{
    CleaningRun run;
    run.plan(AccountFixture::settings(m_account));
    CleanRecord::Writer record(m_record);
    run.setRecord(&record);
    run.run();
    return run.totalFiles() + run.totalDirs();
}

void TestUndo::cleanThenUndo()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    // Something of the user's own in the trash already, of a name the clean
    // will move too.
    const std::string other = m_dir->path().toStdString() + "/old.mp4";
    QCOMPARE(FixtureTree::writeFile(other, "the user's own"), std::string());
    RecycleBin().moveToTrash(other);
    const Tree dataBefore = AccountFixture::contents(m_account);
    const Tree trashBefore = AccountFixture::contents(m_trash);

    const int total = clean();
    QCOMPARE(total, 7);
    QVERIFY(AccountFixture::contents(m_account) != dataBefore);
    const std::vector<Entry> entries = CleanRecord::read(m_record);
    QCOMPARE(int(entries.size()), total);
    for (const Entry &entry : entries) {
        QCOMPARE(entry.root, m_account);
        QVERIFY(FixtureTree::exists(entry.location));
        QVERIFY(!FixtureTree::exists(entry.original));
    }

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files, 4);
    QCOMPARE(summary.folders, 3);
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed, 0);
    QCOMPARE(AccountFixture::contents(m_account), dataBefore);
    QCOMPARE(AccountFixture::contents(m_trash), trashBefore);
    QVERIFY(!QFile::exists(m_record));
}

void TestUndo::leftAlone_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("placeTaken");

    QTest::newRow("file's place taken")
        << QStringLiteral("/Image/Image/old.jpg") << QStringLiteral("take") << true;
    QTest::newRow("folder's place taken by an empty folder")
        << QStringLiteral("/FileStorage/File/2019-02") << QStringLiteral("take folder") << true;
    QTest::newRow("emptied from the trash")
        << QStringLiteral("/Video/old.mp4") << QStringLiteral("empty") << false;
    QTest::newRow("restored by hand, its trash name taken by another item")
        << QStringLiteral("/Attachment/old.dat") << QStringLiteral("restore and reuse") << false;
    QTest::newRow("info file gone")
        << QStringLiteral("/FileStorage/Cache/2018-05") << QStringLiteral("drop info") << false;
}

// One item changed after the clean: it is counted and left where it is, and
// every other item goes back.
void TestUndo::leftAlone()
{
    QFETCH(QString, item);
    QFETCH(QString, change);
    QFETCH(bool, placeTaken);

    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const int total = clean();
    const std::string original = m_account + item.toStdString();
    const std::vector<Entry> entries = CleanRecord::read(m_record);
    const auto changed = std::find_if(entries.begin(), entries.end(),
                                      [&](const Entry &e) { return e.original == original; });
    QVERIFY(changed != entries.end());
    const std::string inTrash = changed->location;
    const std::string name = inTrash.substr(inTrash.rfind('/') + 1);
    const std::string info = trashPart("info", name + ".trashinfo");

    std::string why;
    if (change == QLatin1String("take")) {
        why = FixtureTree::writeFile(original, "taken");
    } else if (change == QLatin1String("take folder")) {
        why = FixtureTree::makeFolder(original);
    } else if (change == QLatin1String("empty")) {
        QCOMPARE(std::remove(inTrash.c_str()), 0);
        QCOMPARE(std::remove(info.c_str()), 0);
    } else if (change == QLatin1String("restore and reuse")) {
        QCOMPARE(std::rename(inTrash.c_str(), original.c_str()), 0);
        QCOMPARE(std::remove(info.c_str()), 0);
        const std::string another = m_dir->path().toStdString() + "/" + name;
        QCOMPARE(FixtureTree::writeFile(another, "another"), std::string());
        QCOMPARE(RecycleBin().moveToTrash(another).file, inTrash);
    } else if (change == QLatin1String("drop info")) {
        QCOMPARE(std::remove(info.c_str()), 0);
    }
    QCOMPARE(why, std::string());
    const Tree trashBeforeUndo = FixtureTree::snapshot(trashPart("files", name));
    const Tree placeBeforeUndo = FixtureTree::snapshot(original);

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.placeTaken, placeTaken ? 1 : 0);
    QCOMPARE(summary.notInTrash, placeTaken ? 0 : 1);
    QCOMPARE(summary.failed, 0);
    QCOMPARE(summary.files + summary.folders, total - 1);

    // Neither the trash slot nor the place was touched.
    QCOMPARE(FixtureTree::snapshot(trashPart("files", name)), trashBeforeUndo);
    QCOMPARE(FixtureTree::snapshot(original), placeBeforeUndo);
    Tree after = AccountFixture::contents(m_account);
    Tree expected = before;
    const std::string key = item.toStdString().substr(1);
    for (Tree *tree : {&after, &expected}) {
        for (auto it = tree->begin(); it != tree->end();) {
            const bool inside = it->first == key || it->first.rfind(key + "/", 0) == 0;
            it = inside ? tree->erase(it) : std::next(it);
        }
    }
    QCOMPARE(after, expected);
    QVERIFY(!QFile::exists(m_record));
}

// A folder on the way back swapped for a link after the clean: the item is
// not put back through it, neither into the link's target nor in place of
// the link, and stays in the trash and in the record for another try.
void TestUndo::linkOnTheWayBack()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const int total = clean();
    const std::string video = m_account + "/Video";
    const std::string elsewhere = m_dir->path().toStdString() + "/elsewhere";
    QCOMPARE(FixtureTree::makeFolder(elsewhere), std::string());
    QCOMPARE(std::rename(video.c_str(), (video + ".moved").c_str()), 0);
    QCOMPARE(FixtureTree::makeLink(elsewhere, video), std::string());
    const std::vector<Entry> entries = CleanRecord::read(m_record);
    const auto item = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) {
        return e.original == video + "/old.mp4";
    });
    QVERIFY(item != entries.end());

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.files + summary.folders, total - 1);
    QVERIFY(FixtureTree::entries(elsewhere).empty());
    QVERIFY(FixtureTree::exists(item->location));
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry> {*item});
}

// A clean killed in the middle of writing a line: the whole lines are
// exactly what moved, the torn one is ignored, and the undo brings the
// account back as it was.
void TestUndo::killedClean()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const QString config = m_dir->path() + QStringLiteral("/config.json");
    ConfigFile::write(config, AccountFixture::settings(m_account));

    QProcess killed;
    killed.start(QStringLiteral(KILLEDCLEAN), {config, m_record, QStringLiteral("4")});
    QVERIFY(killed.waitForFinished(30000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    QCOMPARE(FixtureTree::entries(trashPart("files")).size(), std::size_t(4));

    const std::vector<Entry> entries = CleanRecord::read(m_record);
    QCOMPARE(entries.size(), std::size_t(4));
    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, 4);
    QCOMPARE(AccountFixture::contents(m_account), before);
    QVERIFY(FixtureTree::entries(trashPart("files")).empty());
    QVERIFY(FixtureTree::entries(trashPart("info")).empty());
}

namespace {

// The system calls that strace counts for a kill at the Nth one.
const QString tracedCalls = QStringLiteral("%file,%desc");

// Runs the clean of `config` under strace; the calls it made, one a line,
// or empty when strace cannot trace here.
QStringList tracedClean(const QString &config, const QString &record, const QStringList &inject)
{
    QProcess strace;
    QStringList arguments {QStringLiteral("-qq"), QStringLiteral("-e"),
                           QStringLiteral("trace=") + tracedCalls};
    arguments << inject << QStringLiteral("-o") << record + QStringLiteral(".strace")
              << QStringLiteral(KILLEDCLEAN) << config << record;
    strace.start(QStringLiteral("strace"), arguments);
    if (!strace.waitForFinished(60000))
        return {};
    QFile log(record + QStringLiteral(".strace"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'));
    log.remove();
    QStringList calls;
    for (const QString &line : lines) {
        // Signals and exits are noted in the log, but are no calls.
        if (!line.isEmpty() && !line.startsWith(QLatin1String("---"))
            && !line.startsWith(QLatin1String("+++")))
            calls << line;
    }
    return calls;
}

} // namespace

void TestUndo::killedMidMove_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("nth");
    // One clean traced to its end finds the calls of the first item's move:
    // from its info file to the rename, and the call after.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const std::string root = scratch.path().toStdString();
    qputenv("HOME", QByteArray::fromStdString(root + "/home"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/home/share"));
    QCOMPARE(FixtureTree::makeFolder(root + "/home"), std::string());
    QCOMPARE(FixtureTree::makeFolder(root + "/data"), std::string());
    const std::string account = root + "/data/wxid_a";
    QCOMPARE(AccountFixture::build(account), std::string());
    const QString config = scratch.path() + QStringLiteral("/config.json");
    ConfigFile::write(config, AccountFixture::settings(account));
    const QString record = ProgramFiles::of(scratch.path()).cleanRecord();
    const QStringList calls = tracedClean(config, record, {});
    const std::vector<Entry> moved = CleanRecord::read(record);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (calls.isEmpty() || moved.empty())
        QSKIP("strace cannot trace the clean here");
    const QString first = QString::fromStdString(
        moved.front().original.substr(moved.front().original.rfind('/') + 1));
    const QString quoted = QLatin1Char('"') + first + QLatin1Char('"');
    int rename = 0;
    while (rename < calls.size()
           && !(calls[rename].startsWith(QLatin1String("renameat2("))
                && calls[rename].contains(quoted)))
        ++rename;
    // The move begins with the status read of the item, the last one before.
    int start = rename - 1;
    while (start >= 0
           && !(calls[start].startsWith(QLatin1String("newfstatat("))
                && calls[start].contains(quoted)))
        --start;
    QVERIFY2(start >= 0 && rename < calls.size(), qPrintable(calls.join(QLatin1Char('\n'))));
    // strace counts each call by its own name, from 1, and kills as the call
    // begins: the row of call i is a kill after call i-1 has returned.
    const auto nameOf
        = [](const QString &call) { return call.left(call.indexOf(QLatin1Char('('))); };
    for (int i = start; i <= rename + 1 && i < calls.size(); ++i) {
        const QString name = nameOf(calls[i]);
        int nth = 0;
        for (int j = 0; j <= i; ++j)
            nth += nameOf(calls[j]) == name ? 1 : 0;
        QTest::newRow(
            qPrintable(QStringLiteral("after %1")
                           .arg(i == start ? QStringLiteral("the scan") : calls[i - 1].left(70))))
            << name << nth;
    }
}

// A clean killed after any one call of an item's move, then the next start
// and an undo: the account is as it was, the trash holds nothing of ours and
// no info file is left without its item.
void TestUndo::killedMidMove()
{
    QFETCH(QString, call);
    QFETCH(int, nth);
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const QString config = m_dir->path() + QStringLiteral("/config.json");
    ConfigFile::write(config, AccountFixture::settings(m_account));

    const QStringList calls = tracedClean(
        config, m_record,
        {QStringLiteral("-e"), QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(nth)});
    // Killed as it began the call, which it never finished.
    QVERIFY(!calls.isEmpty());
    QVERIFY2(calls.last().startsWith(call) && calls.last().endsWith(QLatin1String("= ?")),
             qPrintable(calls.last()));
    // The run stopped at the first item: most of the account is in place.
    QVERIFY(FixtureTree::entries(trashPart("files")).size() <= 1);

    TrashOrphans::sweep({m_account}, std::chrono::seconds(0));
    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed, 0);
    QVERIFY(summary.files + summary.folders + summary.inPlace <= 1);
    QCOMPARE(AccountFixture::contents(m_account), before);
    QCOMPARE(FixtureTree::entries(trashPart("files")), std::set<std::string>());
    QCOMPARE(FixtureTree::entries(trashPart("info")), std::set<std::string>());
    QVERIFY(!QFile::exists(m_record));
}

// The record refuses the line of an item: the item does not move and its
// info file is taken away again.
void TestUndo::notedButNotMoved()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    RecycleBin bin;
    ItemList files(m_account);
    files.add("Video", "old.mp4");
    bin.setBeforeMove([](const Item &, bool, const Trashed &where) {
        QVERIFY(FixtureTree::exists(where.info));
        QVERIFY(!FixtureTree::exists(where.file));
        throw Error(std::string("the record is full"));
    });
    std::vector<std::string> reported;
    try {
        bin.moveBatch(files, ItemList(m_account), [&](const Item &item, bool, const Trashed &) {
            reported.push_back(item.path());
        });
        QFAIL("the batch went on");
    } catch (const Error &error) {
        QVERIFY(QByteArray(error.what()).contains("the record is full"));
    }
    QCOMPARE(reported, std::vector<std::string>());
    QCOMPARE(AccountFixture::contents(m_account), before);
    QCOMPARE(FixtureTree::entries(trashPart("info")), std::set<std::string>());
}

void TestUndo::orphanSweep_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("itemThere");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");

    QTest::newRow("ours, its item never came")
        << QStringLiteral("/wxid_a/Video/a.mp4") << false << 3600 << true;
    QTest::newRow("ours, its item in the trash")
        << QStringLiteral("/wxid_a/Video/a.mp4") << true << 3600 << false;
    QTest::newRow("ours, but young: a move under way")
        << QStringLiteral("/wxid_a/Video/a.mp4") << false << 10 << false;
    QTest::newRow("another program's")
        << QStringLiteral("/elsewhere/a.mp4") << false << 3600 << false;
    QTest::newRow("a folder whose name begins like the account")
        << QStringLiteral("/wxid_ab/Video/a.mp4") << false << 3600 << false;
    QTest::newRow("the account folder itself")
        << QStringLiteral("/wxid_a") << false << 3600 << false;
}

// Only an info file of ours whose item never came is removed: anything
// else in the trash may be how the user gets something back.
void TestUndo::orphanSweep()
{
    QFETCH(QString, path);
    QFETCH(bool, itemThere);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QCOMPARE(FixtureTree::makeFolder(m_account), std::string());
    for (const char *folder : {"/home/share", "/home/share/Trash"})
        QCOMPARE(FixtureTree::makeFolder(m_dir->path().toStdString() + folder), std::string());
    QCOMPARE(FixtureTree::makeFolder(trashPart("files")), std::string());
    QCOMPARE(FixtureTree::makeFolder(trashPart("info")), std::string());
    const std::string stored = m_dir->path().toStdString() + "/data" + path.toStdString();
    const std::string info = trashPart("info", "a.mp4.trashinfo");
    QCOMPARE(FixtureTree::writeFile(info, TrashInfo::fileText(stored, std::time(nullptr))),
             std::string());
    QCOMPARE(FixtureTree::setTime(info, std::time(nullptr) - ageSeconds), std::string());
    if (itemThere)
        QCOMPARE(FixtureTree::writeFile(trashPart("files", "a.mp4"), "item"), std::string());
    const Tree before = FixtureTree::snapshot(m_trash);

    QCOMPARE(TrashOrphans::sweep({m_account}, std::chrono::minutes(1)), removed ? 1 : 0);
    Tree expected = before;
    if (removed)
        expected.erase("info/a.mp4.trashinfo");
    Tree after = FixtureTree::snapshot(m_trash);
    after.erase("info");
    expected.erase("info");
    QCOMPARE(after, expected);
}

void TestUndo::sweptBeforeUndo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("itemThere");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");

    QTest::newRow("ours, left by a clean stopped an hour ago")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << false << 3600 << true;
    QTest::newRow("ours, young: another copy's move may be under way")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << false << 60 << false;
    QTest::newRow("another program's")
        << QStringLiteral("/elsewhere/gone.mp4") << false << 3600 << false;
    QTest::newRow("ours, its item in the trash")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << true << 3600 << false;
}

// The undo first takes away what a clean stopped mid-move left, as the
// console's and the window's undo both run it, and otherwise puts
// everything back; nothing else in the trash is touched.
void TestUndo::sweptBeforeUndo()
{
    QFETCH(QString, path);
    QFETCH(bool, itemThere);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const int total = clean();
    const std::string info = trashPart("info", "gone.mp4.trashinfo");
    const std::string stored = m_dir->path().toStdString() + "/data" + path.toStdString();
    QCOMPARE(FixtureTree::writeFile(info, TrashInfo::fileText(stored, std::time(nullptr))),
             std::string());
    QCOMPARE(FixtureTree::setTime(info, std::time(nullptr) - ageSeconds), std::string());
    if (itemThere)
        QCOMPARE(FixtureTree::writeFile(trashPart("files", "gone.mp4"), "item"), std::string());

    UndoRun undo(m_record);
    undo.setAccountFolders({m_account});
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, total);
    QCOMPARE(AccountFixture::contents(m_account), before);
    QCOMPARE(FixtureTree::exists(info), !removed);
    std::set<std::string> left;
    if (!removed)
        left.insert("gone.mp4.trashinfo");
    QCOMPARE(FixtureTree::entries(trashPart("info")), left);
    QCOMPARE(FixtureTree::entries(trashPart("files")),
             itemThere ? std::set<std::string> {"gone.mp4"} : std::set<std::string>());
}

void TestUndo::goneBeforeItsTurn_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<int>("gone");
    QTest::newRow("a file") << QStringLiteral("/Video/old.mp4") << 1;
    QTest::newRow("a month folder") << QStringLiteral("/FileStorage/File/2019-02") << 1;
    QTest::newRow("the folder of a file") << QStringLiteral("/Image/Image") << 1;
    QTest::newRow("the folder of month folders") << QStringLiteral("/FileStorage/Cache") << 1;
}

// Something the scan found is removed before its turn: it is counted as
// already gone, every other item moves, and the undo brings them back.
void TestUndo::goneBeforeItsTurn()
{
    QFETCH(QString, removed);
    QFETCH(int, gone);
    QCOMPARE(AccountFixture::build(m_account), std::string());
    CleaningRun run;
    run.plan(AccountFixture::settings(m_account));
    std::error_code error;
    std::filesystem::remove_all(m_account + removed.toStdString(), error);
    QVERIFY(!error);
    const Tree before = AccountFixture::contents(m_account);
    int progress = 0;
    run.setProgress([&](int count) { progress = count; });
    {
        CleanRecord::Writer record(m_record);
        run.setRecord(&record);
        run.run();
    }
    const int total = run.totalFiles() + run.totalDirs();
    QCOMPARE(run.alreadyGone(), gone);
    QCOMPARE(run.moved(), total - gone);
    QCOMPARE(progress, total);
    QCOMPARE(int(FixtureTree::entries(trashPart("files")).size()), total - gone);

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, total - gone);
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed + summary.inPlace, 0);
    QCOMPARE(AccountFixture::contents(m_account), before);
}

void TestUndo::twoInstances_data()
{
    QTest::addColumn<bool>("undo"); // the second instance undoes, else cleans
    QTest::addColumn<bool>("holderAlive");
    QTest::newRow("clean while another runs") << false << true;
    QTest::newRow("undo while another runs") << true << true;
    QTest::newRow("clean after one was killed") << false << false;
    QTest::newRow("undo after one was killed") << true << false;
}

// A second instance is refused at once while the first holds the lock beside
// the record, and touches nothing; a lock left by a dead process is taken
// over.
void TestUndo::twoInstances()
{
    QFETCH(bool, undo);
    QFETCH(bool, holderAlive);
    QCOMPARE(AccountFixture::build(m_account), std::string());
    if (undo)
        clean();
    const Tree accountBefore = AccountFixture::contents(m_account);
    const Tree trashBefore = FixtureTree::snapshot(m_trash);
    const std::vector<Entry> recordBefore = CleanRecord::read(m_record);

    std::unique_ptr<CleanRecord::RunLock> holder;
    if (holderAlive) {
        holder = std::make_unique<CleanRecord::RunLock>(m_record);
        QVERIFY(holder->tryLock());
    } else {
        // What a killed instance leaves: its process id, gone now.
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        QVERIFY(child > 0);
        QCOMPARE(waitpid(child, nullptr, 0), child);
        QVERIFY(writeBytes(m_record + QStringLiteral(".lock"),
                           QByteArray::number(child) + "\nchatsweep\n"
                               + QSysInfo::machineHostName().toUtf8() + '\n'));
    }

    bool refused = false;
    if (undo) {
        UndoRun second(m_record);
        second.load();
        try {
            second.run();
        } catch (const Error &error) {
            refused = QByteArray(error.what()).contains("another instance");
        }
    } else {
        CleaningRun second;
        second.plan(AccountFixture::settings(m_account));
        CleanRecord::Writer record(m_record);
        second.setRecord(&record);
        refused = !second.run();
    }
    QCOMPARE(refused, holderAlive);
    if (holderAlive) {
        QCOMPARE(AccountFixture::contents(m_account), accountBefore);
        QCOMPARE(FixtureTree::snapshot(m_trash), trashBefore);
        QCOMPARE(CleanRecord::read(m_record), recordBefore);
    } else {
        QVERIFY(AccountFixture::contents(m_account) != accountBefore);
    }
}

void TestUndo::forgedRecord_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::newRow("another root, not in the settings") << QStringLiteral("other root");
    QTest::newRow("root /") << QStringLiteral("root /");
    QTest::newRow("a way out through ..") << QStringLiteral("dot dot");
    QTest::newRow("another program's trash entry") << QStringLiteral("other entry");
    QTest::newRow("record and info file rewritten, deep folders") << QStringLiteral("deep folders");
}

// A record rewritten by hand (its checksums made to fit) puts nothing
// anywhere but where the item's own info file says it came from, inside an
// account folder of the settings, and builds no folders on the way.
void TestUndo::forgedRecord()
{
    QFETCH(QString, forgery);
    QCOMPARE(AccountFixture::build(m_account), std::string());
    clean();
    std::vector<Entry> entries = CleanRecord::read(m_record);
    const auto video = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) {
        return e.original == m_account + "/Video/old.mp4";
    });
    QVERIFY(video != entries.end());
    Entry forged = *video;
    const std::string root = m_dir->path().toStdString();
    const std::string other = root + "/other";
    QCOMPARE(FixtureTree::makeFolder(other), std::string());
    QCOMPARE(FixtureTree::makeFolder(other + "/Video"), std::string());
    if (forgery == QLatin1String("other root")) {
        forged.root = other;
        forged.original = other + "/Video/old.mp4";
    } else if (forgery == QLatin1String("root /")) {
        forged.root = "/";
        forged.original = other + "/Video/old.mp4";
    } else if (forgery == QLatin1String("dot dot")) {
        forged.original = m_account + "/../../other/Video/old.mp4";
    } else if (forgery == QLatin1String("other entry")) {
        const std::string theirs = other + "/theirs.mp4";
        QCOMPARE(FixtureTree::writeFile(theirs, "another program's"), std::string());
        forged.location = RecycleBin().moveToTrash(theirs).file;
    } else {
        // Both made to agree, but on an account folder the settings do not
        // name.
        forged.root = other;
        forged.original = other + "/Video/old.mp4";
        const std::string name = forged.location.substr(forged.location.rfind('/') + 1);
        QCOMPARE(FixtureTree::writeFile(trashPart("info", name + ".trashinfo"),
                                        TrashInfo::fileText(forged.original, std::time(nullptr))),
                 std::string());
    }
    {
        CleanRecord::Writer record(m_record);
        record.append(forged);
    }
    const Tree accountBefore = AccountFixture::contents(m_account);
    const Tree otherBefore = FixtureTree::snapshot(other);
    const Tree trashBefore = FixtureTree::snapshot(trashPart("files"));

    UndoRun undo(m_record);
    undo.setAccountFolders({m_account});
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, 0);
    QCOMPARE(AccountFixture::contents(m_account), accountBefore);
    QCOMPARE(FixtureTree::snapshot(other), otherBefore);
    QCOMPARE(FixtureTree::snapshot(trashPart("files")), trashBefore);
}

void TestUndo::throughLinks_data()
{
    QTest::addColumn<bool>("otherFileSystem"); // the account folder a link onto a tmpfs
    QTest::addColumn<bool>("monthLink"); // a month folder that is itself a link
    QTest::newRow("account through a link onto another file system") << true << false;
    QTest::newRow("a month folder that is a link") << false << true;
}

// What went to the trash through a link comes back: an account folder that
// is a link onto another file system (its items in that file system's own
// trash), and a month folder that is a link (moved as the link).
void TestUndo::throughLinks()
{
    QFETCH(bool, otherFileSystem);
    QFETCH(bool, monthLink);
    const std::string root = m_dir->path().toStdString();
    std::string real = m_account;
    struct Unmount
    {
        std::string path;
        ~Unmount()
        {
            if (!path.empty())
                umount(path.c_str());
        }
    } unmount;
    if (otherFileSystem) {
        const std::string disk = root + "/disk";
        QCOMPARE(FixtureTree::makeFolder(disk), std::string());
        if (mount("chatsweep-test", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("mounting a tmpfs needs root");
        unmount.path = disk;
        real = disk + "/real account";
        QCOMPARE(FixtureTree::makeLink(real, m_account), std::string());
    }
    QCOMPARE(AccountFixture::build(real), std::string());
    if (monthLink) {
        QCOMPARE(FixtureTree::makeFolder(root + "/elsewhere"), std::string());
        QCOMPARE(FixtureTree::writeFile(root + "/elsewhere/keep.pdf", "kept"), std::string());
        QCOMPARE(
            FixtureTree::makeLink(root + "/elsewhere", m_account + "/FileStorage/File/2018-03"),
            std::string());
    }
    const Tree before = AccountFixture::contents(real);
    const Tree elsewhere = FixtureTree::snapshot(root + "/elsewhere");
    const int total = clean();
    QVERIFY(AccountFixture::contents(real) != before);
    if (otherFileSystem)
        QVERIFY(
            !FixtureTree::entries(unmount.path + "/.Trash-" + std::to_string(geteuid()) + "/files")
                 .empty());
    if (monthLink)
        QVERIFY(!FixtureTree::exists(m_account + "/FileStorage/File/2018-03"));

    UndoRun undo(m_record);
    undo.setAccountFolders({m_account});
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed + summary.inPlace, 0);
    QCOMPARE(summary.files + summary.folders, total);
    QCOMPARE(AccountFixture::contents(real), before);
    QCOMPARE(FixtureTree::snapshot(root + "/elsewhere"), elsewhere);
    QVERIFY(!QFile::exists(m_record));
}

void TestUndo::swappedAfterScan_data()
{
    QTest::addColumn<bool>("link"); // swapped for a link, else for another folder
    QTest::newRow("swapped for a link to a backup") << true;
    QTest::newRow("swapped for a folder of the same names") << false;
}

// Between the scan and the move the account folder is swapped: its items are
// refused, nothing is taken from what now stands at its name, and the
// scanned folder keeps everything.
void TestUndo::swappedAfterScan()
{
    QFETCH(bool, link);
    const std::string root = m_dir->path().toStdString();
    const std::string backup = root + "/backup";
    QCOMPARE(AccountFixture::build(m_account), std::string());
    QCOMPARE(AccountFixture::build(backup), std::string());
    const Tree accountBefore = AccountFixture::contents(m_account);
    const Tree backupBefore = AccountFixture::contents(backup);

    CleaningRun run;
    run.plan(AccountFixture::settings(m_account));
    QVERIFY(run.totalFiles() + run.totalDirs() > 0);
    const std::string moved = m_account + ".real";
    QCOMPARE(std::rename(m_account.c_str(), moved.c_str()), 0);
    if (link)
        QCOMPARE(FixtureTree::makeLink(backup, m_account), std::string());
    else
        QCOMPARE(std::rename(backup.c_str(), m_account.c_str()), 0);
    {
        CleanRecord::Writer record(m_record);
        run.setRecord(&record);
        run.run();
    }
    QCOMPARE(run.moved(), 0);
    QCOMPARE(AccountFixture::contents(moved), accountBefore);
    QCOMPARE(AccountFixture::contents(link ? backup : m_account), backupBefore);
    QCOMPARE(FixtureTree::entries(trashPart("files")), std::set<std::string>());
}

void TestUndo::swappedDuringScan_data()
{
    QTest::addColumn<QString>("swapped"); // below the account, "" for the account folder
    QTest::addColumn<QString>("after"); // swapped once the scan has listed this folder
    QTest::addColumn<bool>("link"); // for a link to the backup's, else for the backup's own
    QTest::addColumn<QString>("reason"); // in the account's refusal

    const QString replaced = QStringLiteral("is no longer the folder that was scanned");
    const QString linked = QStringLiteral("cannot open the folder");
    const QString account = QStringLiteral("changed while it was scanned");
    QTest::newRow("month root for a link, once listed")
        << QStringLiteral("FileStorage/File") << QStringLiteral("FileStorage/File") << true
        << linked;
    QTest::newRow("month root for another folder, once listed")
        << QStringLiteral("FileStorage/File") << QStringLiteral("FileStorage/File") << false
        << replaced;
    QTest::newRow("flat folder for a link, once listed")
        << QStringLiteral("Video") << QStringLiteral("Video") << true << linked;
    QTest::newRow("flat folder for another folder, later in the scan")
        << QStringLiteral("Video") << QStringLiteral("FileStorage/Video") << false << replaced;
    QTest::newRow("month folder that goes whole, for another folder")
        << QStringLiteral("FileStorage/Image/2019-01") << QStringLiteral("FileStorage/Image")
        << false << replaced;
    QTest::newRow("the account folder for a link, mid-scan")
        << QString() << QStringLiteral("Files") << true << account;
    QTest::newRow("the account folder for another folder, mid-scan")
        << QString() << QStringLiteral("Files") << false << account;
}

// A folder swapped while the scan is below it, for a link or for another
// folder of the same names: nothing is taken from what now stands there,
// the account is refused at that folder with its reason, the other account
// is cleaned, and once the folder is back every item the run moved comes
// back from the trash.
void TestUndo::swappedDuringScan()
{
    QFETCH(QString, swapped);
    QFETCH(QString, after);
    QFETCH(bool, link);
    QFETCH(QString, reason);
    const std::string root = m_dir->path().toStdString();
    const std::string other = root + "/data/wxid_b";
    const std::string backup = root + "/backup";
    for (const std::string &folder : {m_account, other, backup})
        QCOMPARE(AccountFixture::build(folder), std::string());
    const Tree accountBefore = AccountFixture::contents(m_account);
    const Tree otherBefore = AccountFixture::contents(other);
    const Tree backupBefore = AccountFixture::contents(backup);

    const std::string below = swapped.isEmpty() ? std::string() : "/" + swapped.toStdString();
    const std::string place = m_account + below;
    const std::string aside = place + ".real";
    bool done = false;
    ExpiredScan scan;
    scan.setListed([&](const std::string &folder) {
        // The first account only: the second is scanned after it.
        if (done || folder != after.toStdString())
            return;
        done = true;
        QCOMPARE(std::rename(place.c_str(), aside.c_str()), 0);
        if (link)
            QCOMPARE(FixtureTree::makeLink(backup + below, place), std::string());
        else
            QCOMPARE(std::rename((backup + below).c_str(), place.c_str()), 0);
    });
    CleaningRun run(std::move(scan));
    run.plan(Document::parse(
        ConfigJson::document({QString::fromStdString(m_account), QString::fromStdString(other)},
                             {ConfigJson::record("wxid_a", "365", "true", "cfpv"),
                              ConfigJson::record("wxid_b", "365", "true", "cfpv")})
            .toStdString()));
    QVERIFY(done);
    {
        CleanRecord::Writer record(m_record);
        run.setRecord(&record);
        run.run();
    }
    std::vector<std::string> refused = run.refusedAccounts();
    for (const std::string &line : run.refusals())
        refused.push_back(line);
    QCOMPARE(int(refused.size()), 1);
    QVERIFY2(QString::fromStdString(refused[0]).contains(reason), refused[0].c_str());
    // Nothing was taken from the folder put in its place.
    if (link) {
        QVERIFY(std::remove(place.c_str()) == 0);
    } else {
        QCOMPARE(std::rename(place.c_str(), (backup + below).c_str()), 0);
    }
    QCOMPARE(AccountFixture::contents(backup), backupBefore);
    QCOMPARE(std::rename(aside.c_str(), place.c_str()), 0);
    // The other account went on.
    QVERIFY(AccountFixture::contents(other) != otherBefore);

    UndoRun undo(m_record);
    undo.setAccountFolders({m_account, other});
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.placeTaken + summary.notInTrash + summary.failed, 0);
    QCOMPARE(summary.files + summary.folders, run.moved());
    QCOMPARE(AccountFixture::contents(m_account), accountBefore);
    QCOMPARE(AccountFixture::contents(other), otherBefore);
    QCOMPARE(FixtureTree::entries(trashPart("files")), std::set<std::string>());
}

// An undo cut short, after a clean that was itself killed mid-line: the next
// undo puts back the rest and counts nothing as gone.
void TestUndo::undoCutShort()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    const int total = clean();
    {
        QFile record(m_record);
        QVERIFY(record.open(QIODevice::Append));
        record.write(QByteArray::fromStdString(CleanRecord::lineFor(someEntries[0])).left(30));
    }
    const std::vector<Entry> entries = CleanRecord::read(m_record);
    QCOMPARE(int(entries.size()), total);
    {
        const std::unique_ptr<TrashRestore> back = TrashRestore::forPlatform();
        CleanRecord::Writer notes(m_record, CleanRecord::Writer::Continue);
        for (int i = 0; i < 3; ++i) {
            std::string why;
            QCOMPARE(back->putBack(entries[std::size_t(i)], why), TrashRestore::Outcome::PutBack);
            notes.markPutBack(entries[std::size_t(i)]);
        }
    }
    QCOMPARE(CleanRecord::read(m_record), std::vector<Entry>(entries.begin() + 3, entries.end()));
    QCOMPARE(visited(m_record), std::vector<Entry>(entries.begin() + 3, entries.end()));
    QCOMPARE(atOffsets(m_record), std::vector<Entry>(entries.begin() + 3, entries.end()));

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, total - 3);
    QCOMPARE(summary.notInTrash + summary.placeTaken + summary.failed, 0);
    QCOMPARE(AccountFixture::contents(m_account), before);
}

// The folder an item came from was removed after the clean: it is made again
// below the account folder, but an account folder that is gone is not.
void TestUndo::folderMadeAgain()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const int total = clean();
    std::error_code ignored;
    std::filesystem::remove_all(m_account + "/Image", ignored);
    QVERIFY(!FixtureTree::exists(m_account + "/Image"));

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.files + summary.folders, total);
    QCOMPARE(FixtureTree::readFile(m_account + "/Image/Image/old.jpg"), std::string(3000, 'p'));

    clean();
    std::filesystem::remove_all(m_account, ignored);
    UndoRun without(m_record);
    without.load();
    QCOMPARE(without.run().failed, total);
    QVERIFY(!FixtureTree::exists(m_account));
}

void TestUndo::layouts_data()
{
    using LayoutFixture::Layout;
    QTest::addColumn<QVector<int>>("layouts");
    QTest::newRow("3.9 account") << QVector<int> {int(Layout::Classic39)};
    QTest::newRow("4.x account") << QVector<int> {int(Layout::Current)};
    QTest::newRow("both trees") << QVector<int> {int(Layout::Classic39), int(Layout::Current)};
}

// A clean of each layout's account, and of both trees at once, moves exactly
// the items its table marks and nothing else; the undo puts the deeper
// items back, also after their per-chat folders were removed meanwhile.
void TestUndo::layouts()
{
    QFETCH(QVector<int>, layouts);
    const QByteArray data = QFile::encodeName(m_dir->path()) + "/data";
    const qint64 now = std::time(nullptr);
    QStringList folders;
    QByteArrayList records;
    QByteArrayList gone; // below `data`
    std::vector<std::string> expected; // whole paths
    int expectedFolders = 0;
    for (const int layout : layouts) {
        const auto kind = LayoutFixture::Layout(layout);
        const QByteArray below
            = LayoutFixture::dataFolder(kind) + '/' + LayoutFixture::accountName(kind);
        const std::vector<LayoutFixture::Entry> entries = LayoutFixture::entries(kind, now);
        const QByteArray made = LayoutFixture::build(data + '/' + below, entries, now);
        QVERIFY2(made.isEmpty(), made.constData());
        folders << QFile::decodeName(data + '/' + below);
        records << ConfigJson::record(LayoutFixture::accountName(kind), "365", "true", "cfpv");
        for (const auto fate : {LayoutFixture::Fate::File, LayoutFixture::Fate::Folder}) {
            for (const QByteArray &item : LayoutFixture::items(entries, fate, "cfpv")) {
                gone << below + '/' + item;
                expected.push_back((data + '/' + below + '/' + item).toStdString());
                expectedFolders += fate == LayoutFixture::Fate::Folder;
            }
        }
    }
    const Document settings = Document::parse(ConfigJson::document(folders, records).toStdString());
    const LayoutFixture::Manifest before = LayoutFixture::manifest(data);

    const Clock clock = [now] { return Moment {now, 0}; };
    const auto cleanAll = [&] {
        CleaningRun run {ExpiredScan(clock)};
        run.plan(settings);
        CleanRecord::Writer record(m_record);
        run.setRecord(&record);
        run.run();
        return run.moved();
    };
    QCOMPARE(cleanAll(), int(expected.size()));
    std::vector<std::string> moved;
    for (const Entry &entry : CleanRecord::read(m_record))
        moved.push_back(entry.original);
    std::sort(moved.begin(), moved.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(moved, expected);
    const QByteArray afterClean = LayoutFixture::difference(LayoutFixture::manifest(data),
                                                            LayoutFixture::without(before, gone));
    QVERIFY2(afterClean.isEmpty(), afterClean.constData());

    UndoRun undo(m_record);
    undo.load();
    const UndoRun::Summary summary = undo.run();
    QCOMPARE(summary.folders, expectedFolders);
    QCOMPARE(summary.files, int(expected.size()) - expectedFolders);
    const QByteArray afterUndo = LayoutFixture::difference(LayoutFixture::manifest(data), before);
    QVERIFY2(afterUndo.isEmpty(), afterUndo.constData());
    QVERIFY(!QFile::exists(m_record));

    // The client may drop a chat's folders meanwhile: they are made again
    // below the account folder, as far as the item needs.
    QCOMPARE(cleanAll(), int(expected.size()));
    for (const int layout : layouts) {
        const auto kind = LayoutFixture::Layout(layout);
        const QByteArray chats = data + '/' + LayoutFixture::dataFolder(kind) + '/'
            + LayoutFixture::accountName(kind)
            + (kind == LayoutFixture::Layout::Classic39 ? "/FileStorage/MsgAttach" : "/msg/attach");
        std::error_code error;
        std::filesystem::remove_all(chats.toStdString(), error);
        QVERIFY2(!error, chats.constData());
    }
    UndoRun again(m_record);
    again.load();
    const UndoRun::Summary second = again.run();
    QCOMPARE(second.files + second.folders, int(expected.size()));
    for (const std::string &item : expected)
        QVERIFY2(FixtureTree::exists(item), item.c_str());
}

// Nothing moves that the undo could not know of.
void TestUndo::unwritableRecord()
{
    QCOMPARE(AccountFixture::build(m_account), std::string());
    const Tree before = AccountFixture::contents(m_account);
    QVERIFY(QDir().mkpath(m_record));
    QVERIFY_EXCEPTION_THROWN(clean(), Error);
    QCOMPARE(AccountFixture::contents(m_account), before);
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
