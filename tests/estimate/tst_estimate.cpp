// What a clean would free: sizes as the file manager shows them, sizes of
// items without following links, the estimate against what the clean then
// really moves, and the worker thread that supersedes older requests.

#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "accountfixture.h"
#include "cleaningrun.h"
#include "cleanrecord.h"
#include "configjson.h"
#include "error.h"
#include "estimate.h"
#include "estimator.h"
#include "fixturetree.h"
#include "itemsize.h"
#include "layoutfixture.h"
#include "programfiles.h"
#include "testsystem.h"

class TestEstimate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sizeText_data();
    void sizeText();
    void itemSize_data();
    void itemSize();
    void linkOnTheWay();
    void estimateIsWhatTheCleanMoves();
    void byCategory();
    void layouts_data();
    void layouts();
    void estimateIsWhatMovesByCategory_data();
    void estimateIsWhatMovesByCategory();
    void failedScan();

    void newerRequestSupersedes();
    void cancelWaitsForTheJob();
    void failedJob();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_root;
};

void TestEstimate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path().toStdString();
    TestSystem::setTrashHome(m_dir->path() + QStringLiteral("/home"),
                             m_dir->path() + QStringLiteral("/home/share"));
}

void TestEstimate::cleanup()
{
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(m_root), ignored);
    m_dir.reset();
}

void TestEstimate::sizeText_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");

    const quint64 k = 1024;
    QTest::newRow("nothing") << quint64(0) << QStringLiteral("0 B");
    QTest::newRow("just below a kilobyte") << k - 1 << QStringLiteral("1023 B");
    QTest::newRow("a kilobyte") << k << QStringLiteral("1.0 KB");
    QTest::newRow("one and a half") << k + k / 2 << QStringLiteral("1.5 KB");
    QTest::newRow("rounds up into the next unit") << k * k - 1 << QStringLiteral("1.0 MB");
    QTest::newRow("just below the rounding point") << k * k - 52 << QStringLiteral("1023.9 KB");
    QTest::newRow("gigabytes") << quint64(3.2 * double(k * k * k)) << QStringLiteral("3.2 GB");
    QTest::newRow("terabytes") << k * k * k * k * 5 << QStringLiteral("5.0 TB");
}

void TestEstimate::sizeText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Estimate::sizeText(bytes), text);
}

// Each row builds one item under "it"; `expected` is its size.
void TestEstimate::itemSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint64>("expected");

    QTest::newRow("file") << QStringLiteral("file") << quint64(10);
    QTest::newRow("folder with a folder inside") << QStringLiteral("nested") << quint64(7);
    // The target is 2 MB; the link itself is its target's name.
    QTest::newRow("link to a file counts as the link")
        << QStringLiteral("link to file") << quint64(std::strlen("../big"));
    QTest::newRow("link to a folder is not entered")
        << QStringLiteral("link to folder") << quint64(3 + std::strlen("../elsewhere"));
    QTest::newRow("hard links counted once") << QStringLiteral("hard links") << quint64(50);
    QTest::newRow("missing") << QStringLiteral("missing") << quint64(0);
}

void TestEstimate::itemSize()
{
    QFETCH(QString, kind);
    QFETCH(quint64, expected);

    if (kind.startsWith(QLatin1String("link")) && !TestSystem::hasSymbolicLinks())
        QSKIP("no symbolic links here");
    if (kind == QLatin1String("hard links") && !TestSystem::hardLinksToldApart())
        QSKIP("Qt's listing, which the size takes here, cannot tell hard links apart");

    using namespace FixtureTree;
    const std::string it = m_root + "/it";
    QCOMPARE(writeFile(m_root + "/big", std::string(2 << 20, 'b')), std::string());
    QCOMPARE(makeFolder(m_root + "/elsewhere"), std::string());
    QCOMPARE(writeFile(m_root + "/elsewhere/huge", std::string(1 << 20, 'h')), std::string());
    std::string why;
    // One step after another, stopping at the first that fails.
    const auto steps = [&why](std::initializer_list<std::function<std::string()>> list) {
        for (const auto &step : list) {
            if (why.empty())
                why = step();
        }
    };
    if (kind == QLatin1String("file")) {
        why = writeFile(it, "0123456789");
    } else if (kind == QLatin1String("nested")) {
        steps({[&] { return makeFolder(it); }, [&] { return makeFolder(it + "/sub"); },
               [&] { return writeFile(it + "/a", "abc"); },
               [&] { return writeFile(it + "/sub/b", "defg"); }});
    } else if (kind == QLatin1String("link to file")) {
        why = makeLink("../big", it);
    } else if (kind == QLatin1String("link to folder")) {
        steps({[&] { return makeFolder(it); }, [&] { return writeFile(it + "/own", "own"); },
               [&] { return makeLink("../elsewhere", it + "/link"); }});
    } else if (kind == QLatin1String("hard links")) {
        steps({[&] { return makeFolder(it); },
               [&] { return writeFile(it + "/f", std::string(50, 'f')); },
               [&] {
                   std::error_code error;
                   std::filesystem::create_hard_link(it + "/f", it + "/g", error);
                   return error ? "cannot make a hard link: " + error.message() : std::string();
               }});
    }
    QVERIFY2(why.empty(), why.c_str());
    ItemSize size;
    QCOMPARE(size.of(it), expected);
}

// The estimate and the clean must never disagree: the same items, and the
// bytes that then lie in the trash.
// Folders on the way to the items swapped for links after the scan, to a
// tree of the same shape outside the account: the sizes are not taken from
// there.
void TestEstimate::linkOnTheWay()
{
    if (!TestSystem::hasSymbolicLinks())
        QSKIP("no symbolic links here");
    using namespace FixtureTree;
    const std::string account = m_root + "/account";
    const std::string outside = m_root + "/outside";
    for (const std::string &folder :
         {account, account + "/Files", account + "/FileStorage", account + "/FileStorage/File",
          account + "/FileStorage/File/2019-01", outside, outside + "/File",
          outside + "/File/2019-01"})
        QCOMPARE(makeFolder(folder), std::string());
    QCOMPARE(writeFile(account + "/Files/old.doc", "doc"), std::string());
    QCOMPARE(writeFile(account + "/FileStorage/File/2019-01/a", "a"), std::string());
    QCOMPARE(writeFile(outside + "/old.doc", std::string(1 << 20, 'o')), std::string());
    QCOMPARE(writeFile(outside + "/File/2019-01/a", std::string(1 << 20, 'a')), std::string());
    ItemList files(account);
    files.add("Files", "old.doc");
    ItemList folders(account);
    folders.add("FileStorage/File", "2019-01");

    for (const char *swapped : {"/Files", "/FileStorage"}) {
        const std::string place = account + swapped;
        QCOMPARE(std::rename(place.c_str(), (place + ".moved").c_str()), 0);
        QCOMPARE(makeLink(outside, place), std::string());
    }
    ItemSize size;
    QCOMPARE(Estimate::ofItems(files, folders, size).bytes, quint64(0));
}

void TestEstimate::estimateIsWhatTheCleanMoves()
{
    const std::string account = m_root + "/data/wxid_a";
    QCOMPARE(FixtureTree::makeFolder(m_root + "/data"), std::string());
    QCOMPARE(AccountFixture::build(account), std::string());
    const Document settings = AccountFixture::settings(account);

    const Tally estimate = Estimate::ofRun(settings);
    QCOMPARE(estimate.files, qint64(4));
    QCOMPARE(estimate.folders, qint64(3));
    // The link in a month folder counts as a link, not as the video it names.
    QCOMPARE(estimate.bytes,
             quint64(3000 + 5000 + 700 + AccountFixture::linkTarget().size() + 12345 + 5 + 11
                     + 40000 + 10));

    const QString recordPath = ProgramFiles::of(m_dir->path()).cleanRecord();
    CleaningRun run;
    run.plan(settings);
    {
        CleanRecord::Writer record(recordPath);
        run.setRecord(&record);
        run.run();
    }
    QCOMPARE(qint64(run.totalFiles()), estimate.files);
    QCOMPARE(qint64(run.totalDirs()), estimate.folders);
    QCOMPARE(run.moved(), run.totalFiles() + run.totalDirs());
    QCOMPARE(Estimate::ofRun(settings).files + Estimate::ofRun(settings).folders, qint64(0));
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP("the recycle bin here does not say where the items went, to size them there");
    ItemSize size;
    quint64 inTrash = 0;
    for (const CleanRecord::Entry &entry : CleanRecord::read(recordPath))
        inTrash += size.of(entry.location);
    QCOMPARE(inTrash, estimate.bytes);
}

void TestEstimate::byCategory()
{
    const std::string account = m_root + "/wxid_a";
    QCOMPARE(AccountFixture::build(account), std::string());
    const QString folder = QString::fromStdString(account);

    const Estimate::ByCategory all = Estimate::ofAccount(folder, 365, {true, true, true, true});
    const auto tally = [](qint64 files, qint64 folders, quint64 bytes) {
        Tally t;
        t.files = files;
        t.folders = folders;
        t.bytes = bytes;
        return t;
    };
    const Tally expected[] = {
        tally(1, 1, 10 + 5), // picture cache: Attachment, FileStorage/Cache/2018-05
        tally(1, 1, 11 + 12345), // files
        tally(1, 1, 3000 + 5000 + 700 + AccountFixture::linkTarget().size()), // pictures
        tally(1, 0, 40000), // videos
    };
    Tally sum;
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(all[c].files, expected[c].files);
        QCOMPARE(all[c].folders, expected[c].folders);
        QCOMPARE(all[c].bytes, expected[c].bytes);
        sum += all[c];
    }
    const Tally run = Estimate::ofRun(AccountFixture::settings(account));
    QCOMPARE(sum.bytes, run.bytes);
    QCOMPARE(sum.files + sum.folders, run.files + run.folders);

    // A category that is off is neither scanned nor counted; a shorter age
    // takes more.
    const Estimate::ByCategory some = Estimate::ofAccount(folder, 5, {false, true, false, false});
    QCOMPARE(some[Estimate::Files].files, qint64(2));
    QCOMPARE(some[Estimate::Pictures].bytes, quint64(0));
    QCOMPARE(some[Estimate::Videos].files, qint64(0));
}

void TestEstimate::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("3.9 account") << int(LayoutFixture::Layout::Classic39);
    QTest::newRow("4.x account") << int(LayoutFixture::Layout::Current);
}

// Each category's line counts the places of the account's layout, and the
// lines add up to what a clean press would move.
void TestEstimate::layouts()
{
    QFETCH(int, layout);
    const auto kind = LayoutFixture::Layout(layout);
    const QByteArray account = QByteArray::fromStdString(m_root) + '/'
        + LayoutFixture::dataFolder(kind) + '/' + LayoutFixture::accountName(kind);
    const qint64 now = std::time(nullptr);
    const std::vector<LayoutFixture::Entry> entries = LayoutFixture::entries(kind, now);
    const QByteArray made = LayoutFixture::build(account, entries, now);
    QVERIFY2(made.isEmpty(), made.constData());

    const QString folder = QFile::decodeName(account);
    const Estimate::ByCategory lines
        = Estimate::ofAccount(folder, LayoutFixture::days, {true, true, true, true});
    Tally sum;
    const char letters[] = "cfpv";
    for (int c = 0; c < 4; ++c) {
        const QByteArray flag(1, letters[c]);
        QCOMPARE(lines[c].files,
                 qint64(LayoutFixture::items(entries, LayoutFixture::Fate::File, flag).size()));
        QCOMPARE(lines[c].folders,
                 qint64(LayoutFixture::items(entries, LayoutFixture::Fate::Folder, flag).size()));
        QVERIFY(lines[c].bytes > 0);
        sum += lines[c];
    }
    const Document settings = Document::parse(
        ConfigJson::document({folder}, {ConfigJson::record("someone", "365", "true", "cfpv")})
            .toStdString());
    const Tally run = Estimate::ofRun(settings);
    QCOMPARE(run.files, sum.files);
    QCOMPARE(run.folders, sum.folders);
    QCOMPARE(run.bytes, sum.bytes);
}

// Category by category, the estimate's figures are what a clean of the same
// account then puts in the trash, weighed there afresh: the same items, and
// sizes kept from the scan's own listing that match a walk of what moved.
// Links and the folders that only look like month folders are among the
// fixture's entries; one row adds two old files that are one file under two
// names, which count once.
void TestEstimate::estimateIsWhatMovesByCategory_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("hardLinks");
    QTest::newRow("3.9 account") << int(LayoutFixture::Layout::Classic39) << false;
    QTest::newRow("4.x account") << int(LayoutFixture::Layout::Current) << false;
    QTest::newRow("3.9 account, a file of two names")
        << int(LayoutFixture::Layout::Classic39) << true;
}

void TestEstimate::estimateIsWhatMovesByCategory()
{
    QFETCH(int, layout);
    QFETCH(bool, hardLinks);
    if (hardLinks && !TestSystem::hardLinksToldApart())
        QSKIP("Qt's listing, which the size takes here, cannot tell hard links apart");
    const auto kind = LayoutFixture::Layout(layout);
    const QByteArray account = QByteArray::fromStdString(m_root) + '/'
        + LayoutFixture::dataFolder(kind) + '/' + LayoutFixture::accountName(kind);
    const qint64 now = std::time(nullptr);
    std::vector<LayoutFixture::Entry> entries = LayoutFixture::entries(kind, now);
    if (hardLinks)
        entries.push_back({"Files/twin-a.doc", 900, LayoutFixture::Fate::File, 'f'});
    const QByteArray made = LayoutFixture::build(account, entries, now);
    QVERIFY2(made.isEmpty(), made.constData());
    if (hardLinks) {
        std::error_code error;
        std::filesystem::create_hard_link(account.toStdString() + "/Files/twin-a.doc",
                                          account.toStdString() + "/Files/twin-b.doc", error);
        QVERIFY2(!error, error.message().c_str());
        entries.push_back({"Files/twin-b.doc", 900, LayoutFixture::Fate::File, 'f'});
    }

    const QString folder = QFile::decodeName(account);
    const Estimate::ByCategory estimate
        = Estimate::ofAccount(folder, LayoutFixture::days, {true, true, true, true});

    const Document settings = Document::parse(
        ConfigJson::document({folder}, {ConfigJson::record("someone", "365", "true", "cfpv")})
            .toStdString());
    const QString recordPath = ProgramFiles::of(m_dir->path()).cleanRecord();
    CleaningRun run;
    run.plan(settings);
    {
        CleanRecord::Writer record(recordPath);
        run.setRecord(&record);
        QVERIFY(run.run());
    }
    QCOMPARE(run.moved(), run.totalFiles() + run.totalDirs());
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP("the recycle bin here does not say where the items went, to weigh them there");

    // The category of each moved item, from the fixture's own table.
    std::map<QByteArray, char> categoryOf;
    for (const LayoutFixture::Entry &entry : entries) {
        const int arrow = entry.path.indexOf('>'); // a link's own name before it
        const QByteArray path = arrow < 0 ? entry.path : entry.path.left(arrow);
        categoryOf[path.endsWith('/') ? path.chopped(1) : path] = entry.category;
    }
    const QByteArray letters = "cfpv";
    Estimate::ByCategory inTrash;
    ItemSize size; // one walk for all, as the estimate's
    for (const CleanRecord::Entry &moved : CleanRecord::read(recordPath)) {
        const QByteArray below = QByteArray::fromStdString(moved.original).mid(account.size() + 1);
        const auto found = categoryOf.find(below);
        QVERIFY2(found != categoryOf.end(), below.constData());
        const int c = letters.indexOf(found->second);
        QVERIFY2(c >= 0, below.constData());
        Tally &tally = inTrash[std::size_t(c)];
        ++(moved.folder ? tally.folders : tally.files);
        tally.bytes += size.of(moved.location);
    }
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(estimate[c].files, inTrash[c].files);
        QCOMPARE(estimate[c].folders, inTrash[c].folders);
        QCOMPARE(estimate[c].bytes, inTrash[c].bytes);
    }
}

// Where the clean press would fail, so does the estimate.
void TestEstimate::failedScan()
{
    const std::string account = m_root + "/wxid_a";
    QCOMPARE(AccountFixture::build(account), std::string());
    // The threshold would fall before the year 1.
    Document settings = AccountFixture::settings(account);
    settings["users"][0]["clean_days"] = 1000000;
    QVERIFY_EXCEPTION_THROWN(Estimate::ofRun(settings), Error);
}

void TestEstimate::newerRequestSupersedes()
{
    Estimator estimator;
    std::atomic<bool> firstStarted {false};
    std::atomic<bool> firstGaveUp {false};
    std::atomic<bool> release {false};
    std::vector<Estimator::Result> delivered;

    // Ends only when its checkpoint throws, or when released.
    estimator.request(
        [&](const Estimate::Checkpoint &checkpoint) {
            firstStarted = true;
            try {
                while (!release)
                    checkpoint();
            } catch (...) {
                firstGaveUp = true;
                throw;
            }
            return std::vector<Tally>(1);
        },
        [&](const Estimator::Result &result) { delivered.push_back(result); });
    QTRY_VERIFY(firstStarted);
    QVERIFY(estimator.busy());

    estimator.request(
        [](const Estimate::Checkpoint &) {
            Tally tally;
            tally.files = 42;
            return std::vector<Tally> {tally};
        },
        [&](const Estimator::Result &result) { delivered.push_back(result); });
    QTRY_COMPARE(delivered.size(), std::size_t(1));
    QVERIFY(firstGaveUp);
    QVERIFY(!delivered[0].failed);
    QCOMPARE(delivered[0].tallies.at(0).files, qint64(42));
    QVERIFY(!estimator.busy());
    // Nothing late from the first.
    QTest::qWait(50);
    QCOMPARE(delivered.size(), std::size_t(1));
}

// A clean press cancels the estimate before it moves anything: on Windows a
// folder that the estimate's scan still holds open cannot be moved.
void TestEstimate::cancelWaitsForTheJob()
{
    Estimator estimator;
    std::atomic<bool> started {false};
    std::atomic<bool> inside {false};
    bool answered = false;
    estimator.request(
        [&](const Estimate::Checkpoint &checkpoint) {
            inside = true;
            started = true;
            try {
                for (;;) {
                    // A slow listing between two checkpoints.
                    QThread::msleep(20);
                    checkpoint();
                }
            } catch (...) {
                inside = false;
                throw;
            }
            return std::vector<Tally>();
        },
        [&](const Estimator::Result &) { answered = true; });
    QTRY_VERIFY(started);

    estimator.cancel();
    QVERIFY(!inside);
    QVERIFY(!estimator.busy());
    QTest::qWait(50);
    QVERIFY(!answered);
}

void TestEstimate::failedJob()
{
    Estimator estimator;
    bool failed = false;
    bool answered = false;
    estimator.request(
        [](const Estimate::Checkpoint &) -> std::vector<Tally> {
            throw Error(std::string("cannot list"));
        },
        [&](const Estimator::Result &result) {
            answered = true;
            failed = result.failed;
        });
    QTRY_VERIFY(answered);
    QVERIFY(failed);
}

QTEST_GUILESS_MAIN(TestEstimate)
#include "tst_estimate.moc"
