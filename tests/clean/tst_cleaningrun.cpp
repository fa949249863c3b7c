#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "cleaningrun.h"
#include "cleanledger.h"
#include "cleanrecord.h"
#include "configjson.h"
#include "error.h"
#include "estimate.h"
#include "folderlisting.h"
#include "multideletethread.h"
#include "recyclebin.h"
#include "stdoutcapture.h"
#include "testsystem.h"

// The recycle workers and the planning of a run, with the real Recycle Bin in
// a temporary home.
namespace {

const qint64 fixedNow = QDateTime(QDate(2021, 4, 20), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
const QByteArray finished = "一个线程执行结束了";

bool makeFile(const QString &path, qint64 ageDays)
{
    return TestSystem::makeFileModifiedAt(QFile::encodeName(path), fixedNow - ageDays * 86400);
}

SharedCount newCount()
{
    SharedCount count = std::make_shared<std::array<int, 1>>();
    (*count)[0] = 0;
    return count;
}

} // namespace

class TestCleaningRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void worker_data();
    void worker();
    void plan_data();
    void plan();
    void nameInNoEncoding();
    void unreadableFolderInAnItem();
    void linksBelowTheAccount_data();
    void linksBelowTheAccount();
    void refusedFolder_data();
    void refusedFolder();
    void folderOnlyLikeAMonth();
    void ledgerPastAnItemGone();
    void stopAsked_data();
    void stopAsked();
    void accountSwapped_data();
    void accountSwapped();

private:
    std::unique_ptr<TestSystem::TemporaryDir> m_home;
    QString m_dataHome;
};

void TestCleaningRun::init()
{
    m_home = std::make_unique<TestSystem::TemporaryDir>();
    QVERIFY(m_home->isValid());
    m_dataHome = m_home->path() + QStringLiteral("/share");
    TestSystem::setTrashHome(m_home->path(), m_dataHome);
}

void TestCleaningRun::cleanup()
{
    m_home.reset();
}

// Two workers of one run: the first over `items` ("-" marks an item whose
// move is refused: one that is no longer there where the bin refuses that,
// else one reached through a link), the second over one file.
void TestCleaningRun::worker_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<bool>("trashUnusable");
    QTest::addColumn<int>("firstMoves");
    QTest::addColumn<QStringList>("leftInPlace");

    QTest::newRow("all moved") << QStringList {QStringLiteral("a"), QStringLiteral("b")}
                               << QStringList {QStringLiteral("2020-01")} << false << 3
                               << QStringList {};
    QTest::newRow("refused in the middle")
        << QStringList {QStringLiteral("a"), QStringLiteral("-gone"), QStringLiteral("c")}
        << QStringList {QStringLiteral("2020-01")} << false << 1
        << QStringList {QStringLiteral("c"), QStringLiteral("2020-01")};
    QTest::newRow("refused month folder")
        << QStringList {QStringLiteral("a")} << QStringList {QStringLiteral("-2019-12")} << false
        << 1 << QStringList {};
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // "?" an item no longer there, which the freedesktop trash passes over.
    QTest::newRow("gone in the middle")
        << QStringList {QStringLiteral("a"), QStringLiteral("?gone"), QStringLiteral("c")}
        << QStringList {QStringLiteral("?2019-12"), QStringLiteral("2020-01")} << false << 5
        << QStringList {};
#endif
    QTest::newRow("nothing to move")
        << QStringList {} << QStringList {} << false << 0 << QStringList {};
    // The home trash cannot be made: its folder would lie under a plain file.
    if (TestSystem::trashFollowsEnvironment()) {
        QTest::newRow("trash unusable")
            << QStringList {QStringLiteral("a"), QStringLiteral("b")}
            << QStringList {QStringLiteral("2020-01")} << true << 0
            << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2020-01")};
    }
}

void TestCleaningRun::worker()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    QFETCH(bool, trashUnusable);
    QFETCH(int, firstMoves);
    QFETCH(QStringList, leftInPlace);

    const QString root = m_home->path() + QStringLiteral("/account");
    auto prepare = [&](const QStringList &names, bool folders) {
        ItemList items(nativePath(root));
        for (const QString &name : names) {
            const bool gone = name.startsWith(QLatin1Char('?'));
            const bool refused = name.startsWith(QLatin1Char('-'));
            const QString plain = name.mid(gone || refused ? 1 : 0);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
            if (refused) {
                // Below the account folder no link is followed.
                const QString real = root + QStringLiteral("/real/") + plain;
                folders ? makeFile(real + QStringLiteral("/inside.jpg"), 900) : makeFile(real, 900);
                QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/via"));
                items.add("via", nativePath(plain));
                continue;
            }
#endif
            const QString path = root + QLatin1Char('/') + plain;
            if (!gone && !refused) {
                if (folders)
                    makeFile(path + QStringLiteral("/inside.jpg"), 900);
                else
                    makeFile(path, 900);
            }
            items.add({}, nativePath(plain));
        }
        return items;
    };
    ItemList fileList = prepare(files, false);
    ItemList dirList = prepare(dirs, true);
    const QString other = m_home->path() + QStringLiteral("/other/z.jpg");
    QVERIFY(makeFile(other, 900));
    ItemList otherList(nativePath(m_home->path()));
    otherList.add("other", "z.jpg");
    if (trashUnusable) {
        QVERIFY(makeFile(m_home->path() + QStringLiteral("/plain"), 0));
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(m_home->path() + QStringLiteral("/plain/share")));
    }

    const int trashedBefore = TestSystem::trashedItems(m_dataHome);
    RecycleBin recycleBin;
    const SharedCount count = newCount();
    multiDeleteThread first(std::move(fileList), std::move(dirList), count, recycleBin);
    multiDeleteThread second(std::move(otherList), ItemList(), count, recycleBin);
    QSignalSpy firstReports(&first, &multiDeleteThread::delete_process_signal);
    QSignalSpy secondReports(&second, &multiDeleteThread::delete_process_signal);
    bool lockedDuringReport = true;
    connect(&first, &multiDeleteThread::delete_process_signal, this, [&] {
        if (multiDeleteThread::mutex().tryLock()) {
            lockedDuringReport = false;
            multiDeleteThread::mutex().unlock();
        }
    });

    StdoutCapture capture;
    first.run();
    second.run();
    const QByteArrayList lines = capture.lines();

    QVERIFY(lockedDuringReport);
    QVERIFY(multiDeleteThread::mutex().tryLock());
    multiDeleteThread::mutex().unlock();

    QCOMPARE(firstReports.size(), firstMoves);
    for (int i = 0; i < firstReports.size(); ++i)
        QCOMPARE(firstReports.at(i).at(0).toInt(), i + 1);
    const bool firstFinished = firstMoves == files.size() + dirs.size();
    QCOMPARE(lines.size(), 2);
    if (firstFinished) {
        QCOMPARE(lines.at(0), finished);
    } else {
        QVERIFY2(lines.at(0).startsWith("cannot move "), lines.at(0).constData());
    }
    // The next worker goes on from the shared count, unless the trash is unusable.
    if (trashUnusable) {
        QCOMPARE(secondReports.size(), 0);
        QVERIFY2(lines.at(1).startsWith("cannot move "), lines.at(1).constData());
        QCOMPARE((*count)[0], 0);
    } else {
        QCOMPARE(secondReports.size(), 1);
        QCOMPARE(secondReports.at(0).at(0).toInt(), firstMoves + 1);
        QCOMPARE(lines.at(1), finished);
        QCOMPARE((*count)[0], firstMoves + 1);
        // An item already gone has its turn, but nothing goes to the trash.
        const int gone
            = int((files + dirs).filter(QRegularExpression(QStringLiteral("^\\?"))).size());
        if (trashedBefore >= 0)
            QCOMPARE(TestSystem::trashedItems(m_dataHome) - trashedBefore, firstMoves + 1 - gone);
    }
    for (const QString &name : qAsConst(leftInPlace))
        QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + name), qPrintable(name));
}

namespace {

// An account record: `flags` holds c, f, p, v for the categories set.
QByteArray record(const char *isClean, const char *days, const char *flags = "c")
{
    return ConfigJson::record("x", days, isClean, flags);
}

// Folders "@0", "@1", ... for plan() to replace.
QByteArray document(int folders, const QByteArrayList &records)
{
    QStringList dirs;
    for (int i = 0; i < folders; ++i)
        dirs << QStringLiteral("@%1").arg(i);
    return ConfigJson::document(dirs, records);
}

} // namespace

// Planning over three account folders that each hold one old and one new
// file of their own in "Files", one old file in "Attachment" and one old
// month folder in "FileStorage/Cache".
void TestCleaningRun::plan_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("workers"); // the account of each worker
    QTest::addColumn<int>("totalFiles");
    QTest::addColumn<int>("totalDirs");

    const QByteArray on = record("true", "365");
    const QByteArray off = record("false", "365");
    QTest::newRow("disabled account in the middle")
        << document(3, {on, off, on}) << false << QStringLiteral("0 2") << 2 << 2;
    QTest::newRow("two categories")
        << document(1, {record("true", "365", "cf")}) << false << QStringLiteral("0") << 2 << 1;
    QTest::newRow("every flag false")
        << document(1, {record("true", "365", "")}) << false << QString() << 0 << 0;
    QTest::newRow("nothing old enough")
        << document(1, {record("true", "5000", "cf")}) << false << QString() << 0 << 0;
    QTest::newRow("no account enabled") << document(2, {off, off}) << false << QString() << 0 << 0;
    QTest::newRow("disabled account beyond data_dir")
        << document(1, {on, off}) << false << QStringLiteral("0") << 1 << 1;
    QTest::newRow("enabled account beyond data_dir")
        << document(1, {off, on}) << true << QString() << 0 << 0;
    QTest::newRow("no data_dir at an enabled account")
        << QByteArray("{\"users\": [" + on + "]}") << true << QString() << 0 << 0;
    QTest::newRow("days as text with blanks, sign, zeros")
        << document(1, {record("true", "\" +0365 \"", "f")}) << false << QStringLiteral("0") << 1
        << 0;
    QTest::newRow("days as a fraction")
        << document(1, {record("true", "365.9", "f")}) << false << QStringLiteral("0") << 1 << 0;
    QTest::newRow("days not whole")
        << document(1, {record("true", "\"365d\"")}) << true << QString() << 0 << 0;
    QTest::newRow("days null") << document(1, {record("true", "null")}) << true << QString() << 0
                               << 0;
    QTest::newRow("days not whole, account disabled")
        << document(2, {record("false", "\"x\""), on}) << false << QStringLiteral("1") << 1 << 1;
    QTest::newRow("1000000 days") << document(1, {record("true", "1000000")}) << true << QString()
                                  << 0 << 0;
    QTest::newRow("flag as any text")
        << document(1, {record("\"false\"", "365")}) << false << QStringLiteral("0") << 1 << 1;
    QTest::newRow("flag as 0") << document(1, {record("0", "365")}) << false << QString() << 0 << 0;
    QTest::newRow("no users") << QByteArray("{\"data_dir\": []}") << true << QString() << 0 << 0;
    QTest::newRow("no is_clean") << QByteArray("{\"data_dir\": [], \"users\": [{}]}") << true
                                 << QString() << 0 << 0;
    QTest::newRow("no category flag at an enabled account")
        << QByteArray("{\"data_dir\": [\"@0\"], \"users\": [{\"is_clean\": true, "
                      "\"clean_days\": 1}]}")
        << true << QString() << 0 << 0;
    // The second account is refused (see refusedFolder); the first still goes.
    QTest::newRow("blank data_dir entry") << document(2, {on, on}).replace("\"@1\"", "\"\"")
                                          << false << QStringLiteral("0") << 1 << 1;
    QTest::newRow("data_dir entry of spaces") << document(2, {on, on}).replace("\"@1\"", "\"   \"")
                                              << false << QStringLiteral("0") << 1 << 1;
    QTest::newRow("relative data_dir entry") << document(2, {on, on}).replace("\"@1\"", "\"acct1\"")
                                             << false << QStringLiteral("0") << 1 << 1;
    QTest::newRow("number beyond a double in an unknown member")
        << document(1, {on}).replace("{\"wechat_id\"", "{\"n\": -1e400, \"wechat_id\"") << false
        << QStringLiteral("0") << 1 << 1;
    QTest::newRow("record not an object")
        << QByteArray("{\"data_dir\": [], \"users\": [1]}") << true << QString() << 0 << 0;
}

void TestCleaningRun::plan()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(QString, workers);
    QFETCH(int, totalFiles);
    QFETCH(int, totalDirs);

    const int trashedBefore = TestSystem::trashedItems(m_dataHome);
    QStringList accounts;
    for (int i = 0; i < 3; ++i) {
        const QString account = m_home->path() + QStringLiteral("/acct%1").arg(i);
        QVERIFY(makeFile(account + QStringLiteral("/Attachment/old.dat"), 900));
        QVERIFY(makeFile(account + QStringLiteral("/FileStorage/Cache/2019-01/x.jpg"), 900));
        QVERIFY(makeFile(account + QStringLiteral("/Files/old.doc"), 900));
        QVERIFY(makeFile(account + QStringLiteral("/Files/new.doc"), 1));
        json.replace("@" + QByteArray::number(i), QFile::encodeName(account));
        accounts << account;
    }
    const Document config = ConfigFile::parse(json.toStdString(), QStringLiteral("test"));

    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    if (fails) {
        QVERIFY_EXCEPTION_THROWN(run.plan(config), Error);
        return;
    }
    run.plan(config);
    QCOMPARE(run.needClean(), !workers.isEmpty());
    QCOMPARE(run.totalFiles(), totalFiles);
    QCOMPARE(run.totalDirs(), totalDirs);
    const QStringList expected = workers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(int(run.workers().size()), expected.size());
    for (int w = 0; w < expected.size(); ++w) {
        const QByteArray folder
            = nativePath(QDir::toNativeSeparators(accounts.at(expected.at(w).toInt()))
                         + QDir::separator())
                  .c_str();
        const multiDeleteThread &worker = *run.workers().at(w);
        for (const Item &item : worker.files())
            QVERIFY2(QByteArray::fromStdString(item.path()).startsWith(folder),
                     item.path().c_str());
        for (const Item &item : worker.folders())
            QVERIFY2(QByteArray::fromStdString(item.path()).startsWith(folder),
                     item.path().c_str());
    }
    QCOMPARE(TestSystem::trashedItems(m_dataHome), trashedBefore);
}

// A name that is no UTF-8 goes from the scan to the trash byte for byte.
void TestCleaningRun::nameInNoEncoding()
{
    if (!TestSystem::namesAreBytes())
        QSKIP("file names are Unicode here");
    const QByteArray account = QFile::encodeName(m_home->path()) + "/acct";
    const QByteArray name = "\xff\xfe report.doc";
    const QByteArray path = account + "/Files/" + name;
    QVERIFY(TestSystem::makeFileModifiedAt(path, fixedNow - 900 * 86400));

    const Document config
        = Document::parse(ConfigJson::document({QFile::decodeName(account)},
                                               {ConfigJson::record("x", "365", "true", "f")})
                              .toStdString());
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    run.plan(config);
    QCOMPARE(run.totalFiles(), 1);
    QCOMPARE(QByteArray::fromStdString((*run.workers().at(0)->files().begin()).path()), path);
    StdoutCapture capture;
    run.run();
    QCOMPARE(capture.lines(), QByteArrayList {finished});

    QVERIFY(access(path.constData(), F_OK) != 0);
    std::vector<std::string> trashed;
    listFolder(nativePath(m_dataHome) + "/Trash/files", ListingDetail::Kind,
               [&](const FolderEntry &entry) { trashed.push_back(entry.name); });
    QCOMPARE(trashed, std::vector<std::string> {name.toStdString()});
}

// A folder inside an expired month folder that cannot be read makes only the
// freed figure short: the month folders still go, and the run ends normally.
void TestCleaningRun::unreadableFolderInAnItem()
{
    if (!TestSystem::hasModeBits())
        QSKIP("mode bits keep nobody out here");
    const QString account = m_home->path() + QStringLiteral("/acct");
    const QString months = account + QStringLiteral("/FileStorage/Cache");
    QVERIFY(QDir().mkpath(months + QStringLiteral("/2019-01/locked")));
    QVERIFY(QDir().mkpath(months + QStringLiteral("/2019-02")));
    QVERIFY(makeFile(months + QStringLiteral("/2019-01/locked/a.jpg"), 800));
    QVERIFY(makeFile(months + QStringLiteral("/2019-02/b.jpg"), 800));
    // Modes do not stop root: the run then goes as nobody, in a tree open to
    // nobody but for the locked folder.
    const bool asNobody = TestSystem::isRoot();
    const auto open = QFileDevice::Permissions(0x7777);
    for (const QString &folder :
         {m_home->path(), account, account + QStringLiteral("/FileStorage"), months,
          months + QStringLiteral("/2019-01"), months + QStringLiteral("/2019-02")})
        QVERIFY(QFile::setPermissions(folder, open));
    QVERIFY(QFile::setPermissions(months + QStringLiteral("/2019-01/locked"),
                                  QFileDevice::Permissions()));

    const Document config = Document::parse(
        ConfigJson::document({account}, {ConfigJson::record("x", "365", "true", "c")})
            .toStdString());
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    bool threw = false;
    {
        if (asNobody && !TestSystem::setUser(65534))
            QSKIP("cannot take the user id of nobody");
        if (asNobody && !QFileInfo(months + QStringLiteral("/2019-02")).isWritable()) {
            TestSystem::setUser(0);
            QSKIP("the temporary folder is closed to nobody");
        }
        StdoutCapture capture;
        try {
            run.plan(config);
            run.run();
        } catch (const Error &) {
            threw = true;
        }
        if (asNobody)
            TestSystem::setUser(0);
    }
    QVERIFY(!threw);
    QCOMPARE(run.totalDirs(), 2);
    QCOMPARE(run.moved(), 2);
    QCOMPARE(run.freed().folders, 2);
    QVERIFY(!QFileInfo::exists(months + QStringLiteral("/2019-01")));
}

// A run over one account with links planted in it, before the scan or
// between the scan and the moves: nothing outside the account may move.
void TestCleaningRun::linksBelowTheAccount_data()
{
    QTest::addColumn<QString>("entry"); // relative to the account: what the scan selects
    QTest::addColumn<QString>("planted"); // a link put in after the scan, to "outside"
    QTest::addColumn<bool>("accountIsLink");
    QTest::addColumn<bool>("moved");

    QTest::newRow("account folder a link")
        << QStringLiteral("Files/old.doc") << QString() << true << true;
    QTest::newRow("a link moved as itself")
        << QStringLiteral("Files/link.doc") << QString() << false << true;
    QTest::newRow("flat folder swapped for a link")
        << QStringLiteral("Files/old.doc") << QStringLiteral("Files") << false << false;
    QTest::newRow("parent of a month folder swapped for a link")
        << QStringLiteral("FileStorage/Cache/2019-01") << QStringLiteral("FileStorage") << false
        << false;
    QTest::newRow("parent of a flat folder swapped, account a link")
        << QStringLiteral("Image/Image/old.jpg") << QStringLiteral("Image") << true << false;
}

void TestCleaningRun::linksBelowTheAccount()
{
    QFETCH(QString, entry);
    QFETCH(QString, planted);
    QFETCH(bool, accountIsLink);
    QFETCH(bool, moved);
    if (!TestSystem::hasSymbolicLinks() || !TestSystem::trashFollowsEnvironment())
        QSKIP("needs symbolic links and a freedesktop trash to read back");

    const QString real = m_home->path() + QStringLiteral("/acct");
    const QString outside = m_home->path() + QStringLiteral("/outside");
    // The same entry outside, where a planted link would lead.
    for (const QString &root : {real, outside}) {
        if (entry.endsWith(QLatin1String("link.doc"))) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/Files")));
        } else if (entry.contains(QLatin1String("2019-01"))) {
            QVERIFY(makeFile(root + QLatin1Char('/') + entry + QStringLiteral("/x.jpg"), 900));
        } else {
            QVERIFY(makeFile(root + QLatin1Char('/') + entry, 900));
        }
    }
    const QString target = outside + QStringLiteral("/Files/target.doc");
    if (entry.endsWith(QLatin1String("link.doc"))) {
        QVERIFY(makeFile(target, 1));
        const QByteArray link = QFile::encodeName(real + QLatin1Char('/') + entry);
        QVERIFY(TestSystem::makeSymbolicLink(QFile::encodeName(target), link));
        QVERIFY(TestSystem::setLinkModified(link, fixedNow - 900 * 86400));
    }
    QString account = real;
    if (accountIsLink) {
        account = m_home->path() + QStringLiteral("/account-link");
        QVERIFY(QFile::link(real, account));
    }

    const QString category = entry.startsWith(QLatin1String("FileStorage"))
        ? QStringLiteral("clean_pic_cache")
        : entry.startsWith(QLatin1String("Image")) ? QStringLiteral("clean_pic")
                                                   : QStringLiteral("clean_file");
    const Document config = Document::parse(
        "{\"data_dir\": [\"" + QFile::encodeName(account).toStdString()
        + "\"], \"users\": [{\"is_clean\": true, \"clean_days\": 365, \"clean_pic_cache\": "
          "false, \"clean_file\": false, \"clean_pic\": false, \"clean_video\": false, \""
        + category.toStdString() + "\": true}]}");
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    run.plan(config);
    QCOMPARE(run.totalFiles() + run.totalDirs(), 1);
    if (!planted.isEmpty()) {
        QVERIFY(QFile::rename(real + QLatin1Char('/') + planted,
                              real + QLatin1Char('/') + planted + QStringLiteral(".away")));
        QVERIFY(
            QFile::link(outside + QLatin1Char('/') + planted, real + QLatin1Char('/') + planted));
    }
    StdoutCapture capture;
    run.run();
    const QByteArrayList lines = capture.lines();

    QCOMPARE(run.moved(), moved ? 1 : 0);
    QCOMPARE(TestSystem::trashedItems(m_dataHome), moved ? 1 : 0);
    QCOMPARE(lines.size(), 1);
    if (moved) {
        QCOMPARE(lines.at(0), finished);
        const QFileInfo there(real + QLatin1Char('/') + entry);
        QVERIFY(!there.exists() && !there.isSymLink());
        // Recorded under the name the settings give, so that it goes back
        // there.
        const QString name = QFileInfo(entry).fileName();
        QFile info(m_dataHome + QStringLiteral("/Trash/info/") + name
                   + QStringLiteral(".trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY2(info.readAll().contains("\nPath=" + QFile::encodeName(account) + '/'),
                 qPrintable(info.fileName()));
    } else {
        QVERIFY2(lines.at(0).startsWith("cannot move "), lines.at(0).constData());
        QVERIFY(QFileInfo::exists(real + QLatin1Char('/') + planted + QStringLiteral(".away/")
                                  + entry.mid(planted.size() + 1)));
    }
    // Nothing outside the account went anywhere.
    QVERIFY(QFileInfo::exists(outside + QLatin1Char('/') + entry)
            || entry.endsWith(QLatin1String("link.doc")));
    if (entry.endsWith(QLatin1String("link.doc"))) {
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(QFileInfo(m_dataHome + QStringLiteral("/Trash/files/link.doc")).isSymLink());
    }
}

namespace {

// Every file below `root` (links as themselves), relative to it, except the
// trash below `share`.
QStringList manifest(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        if (!path.startsWith(QLatin1String("share/")))
            files << path;
    }
    files.sort();
    return files;
}

} // namespace

// A first account whose folder or age must not be taken, beside a second
// that holds only the flat folders: the first is refused, with its reason,
// before anything of it is read; the second is cleaned.  Each bad folder
// leads (or, cut short or climbed out of, would lead) to a canary folder
// that holds an old and a new file, and nothing of it may move.
void TestCleaningRun::refusedFolder_data()
{
    QTest::addColumn<QString>("entry"); // "@" stands for the test's root, HOME is @/home
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("canary"); // below the root: where the entry leads or would lead
    QTest::addColumn<QString>("reason"); // part of the refusal, or empty when accepted

    auto row = [](const char *name, const QString &entry, const char *days, const char *canary,
                  const char *reason) {
        QTest::newRow(name) << entry << QString::fromLatin1(days) << QString::fromLatin1(canary)
                            << QString::fromLatin1(reason);
    };
    row("home folder", QStringLiteral("@/home"), "365", "home", "is the home folder");
    row("home folder, written with a trailing slash", QStringLiteral("@/home/"), "365", "home",
        "is the home folder");
    row("a link to the home folder", QStringLiteral("@/data/to-home"), "365", "home",
        "is the home folder");
    row("ancestor of the home folder", QStringLiteral("@"), "365", "", "holds the home folder");
    row("root", QStringLiteral("/"), "365", "", "root");
    row("/usr", QStringLiteral("/usr"), "365", "", "folder directly in one");
    row("/tmp", QStringLiteral("/tmp"), "365", "", "folder directly in one");
    row("C:\\", QStringLiteral("C:\\"), "365", "prefix/drive_c", "drive's root");
    row("C:\\Windows", QStringLiteral("C:\\Windows"), "365", "prefix/drive_c/windows",
        "folder directly in it");
    row("Wine's home folder", QStringLiteral("C:\\users\\tester"), "365",
        "prefix/drive_c/users/tester", "a user's home folder");
    row("drive_c as a native path", QStringLiteral("@/prefix/drive_c"), "365", "prefix/drive_c",
        "drive C:");
    row("acc/../../canary", QStringLiteral("@/data/acc/../../canary"), "365", "canary",
        "\"..\" component");
    row("C:\\..\\..\\canary, out of the prefix", QStringLiteral("C:\\..\\..\\canary"), "365",
        "canary", "\"..\" component");
    row("relative T\\canary", QStringLiteral("T\\canary"), "365", "T/canary",
        "not an absolute path");
    row("NUL inside", QStringLiteral("@/canary") + QChar(0) + QStringLiteral("/x"), "365", "canary",
        "NUL");
    row("negative days", QStringLiteral("@/data/acc"), "-5", "data/acc",
        "\"clean_days\" is negative (-5)");
    row("zero days: everything", QStringLiteral("@/data/acc"), "0", "data/acc", "");
    row("a normal account", QStringLiteral("@/data/acc"), "365", "data/acc", "");
}

void TestCleaningRun::refusedFolder()
{
    QFETCH(QString, entry);
    QFETCH(QString, days);
    QFETCH(QString, canary);
    QFETCH(QString, reason);
    if (!TestSystem::trashFollowsEnvironment())
        QSKIP("needs a freedesktop trash, and drive letters read through a Wine prefix");

    const QString root = m_home->path();
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    const bool hadPrefix = qEnvironmentVariableIsSet("WINEPREFIX");
    qputenv("WINEPREFIX", QFile::encodeName(root + QStringLiteral("/prefix")));
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(oldCurrent);
        if (hadPrefix)
            qputenv("WINEPREFIX", oldPrefix);
        else
            qunsetenv("WINEPREFIX");
    });

    QVERIFY(QDir().mkpath(root + QStringLiteral("/home")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/prefix/drive_c/users")));
    if (!canary.isEmpty()) {
        const QString folder = root + QLatin1Char('/') + canary;
        QVERIFY(makeFile(folder + QStringLiteral("/Files/thesis.odt"), 900));
        QVERIFY(makeFile(folder + QStringLiteral("/Files/notes.txt"), 1));
    }
    if (entry.endsWith(QLatin1String("/to-home"))) {
        if (!TestSystem::hasSymbolicLinks())
            QSKIP("needs symbolic links");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/data")));
        QVERIFY(
            QFile::link(root + QStringLiteral("/home"), root + QStringLiteral("/data/to-home")));
    }
    const QString flat = root + QStringLiteral("/data/flat");
    QVERIFY(makeFile(flat + QStringLiteral("/Files/old.doc"), 900));
    QVERIFY(makeFile(flat + QStringLiteral("/Video/old.mp4"), 900));

    Document config = Document::object();
    QString stored = entry;
    if (stored.startsWith(QLatin1Char('@')))
        stored.replace(0, 1, root);
    config["data_dir"] = Document::array({stored.toStdString(), flat.toStdString()});
    config["users"] = Document::array(
        {Document::parse(
             ConfigJson::record("bad", days.toUtf8().constData(), "true", "f").toStdString()),
         Document::parse(ConfigJson::record("flat", "365", "true", "fv").toStdString())});

    const QStringList before = manifest(root);
    const int trashedBefore = TestSystem::trashedItems(m_dataHome);
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    std::string failure;
    try {
        run.plan(config);
    } catch (const Error &error) {
        failure = error.what();
    }
    QVERIFY2(failure.empty(), failure.c_str());
    StdoutCapture capture;
    run.run();

    QStringList gone
        = {QStringLiteral("data/flat/Files/old.doc"), QStringLiteral("data/flat/Video/old.mp4")};
    if (reason.isEmpty()) {
        QCOMPARE(run.refusedAccounts(), std::vector<std::string>());
        gone << canary + QStringLiteral("/Files/thesis.odt");
        if (days == QLatin1String("0"))
            gone << canary + QStringLiteral("/Files/notes.txt");
    } else {
        QCOMPARE(int(run.refusedAccounts().size()), 1);
        const QString line = QString::fromStdString(run.refusedAccounts().front());
        QVERIFY2(line.startsWith(QLatin1String("account 0 (bad): ")), qPrintable(line));
        QVERIFY2(line.contains(reason), qPrintable(line));
    }
    QStringList expected = before;
    for (const QString &path : qAsConst(gone))
        QVERIFY2(expected.removeOne(path), qPrintable(path));
    QCOMPARE(manifest(root), expected);
    QCOMPARE(TestSystem::trashedItems(m_dataHome) - trashedBefore, int(gone.size()));
    QCOMPARE(run.moved(), int(gone.size()));
}

// A folder whose name only starts like a month folder's is left alone, and
// named once; the real month folders beside it still go.
void TestCleaningRun::folderOnlyLikeAMonth()
{
    const QString account = m_home->path() + QStringLiteral("/acct");
    const QString months = account + QStringLiteral("/FileStorage/File/");
    QVERIFY(makeFile(months + QStringLiteral("2019-01/a.doc"), 900));
    QVERIFY(makeFile(months + QStringLiteral("2024-05-backup/kept.doc"), 900));
    QVERIFY(makeFile(months + QStringLiteral("2019-02/b.doc"), 900));
    const Document config = Document::parse(
        ConfigJson::document({account}, {ConfigJson::record("x", "365", "true", "f")})
            .toStdString());

    CleaningRun estimated(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    estimated.plan(config);
    QCOMPARE(int(estimated.skippedFolders().size()), 1);
    // Native separators on Windows.
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(
                 QString::fromStdString(estimated.skippedFolders().front()))),
             months + QStringLiteral("2024-05-backup"));
    const Tally tally = Estimate::ofRun(config);
    QCOMPARE(tally.folders, qint64(2));
    QCOMPARE(tally.skippedFolders, qint64(1));

    const QStringList before = manifest(m_home->path());
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    run.plan(config);
    StdoutCapture capture;
    run.run();
    QCOMPARE(run.moved(), 2);
    QStringList expected = before;
    QVERIFY(expected.removeOne(QStringLiteral("acct/FileStorage/File/2019-01/a.doc")));
    QVERIFY(expected.removeOne(QStringLiteral("acct/FileStorage/File/2019-02/b.doc")));
    QCOMPARE(manifest(m_home->path()), expected);
    QVERIFY(QFileInfo::exists(months + QStringLiteral("2024-05-backup/kept.doc")));
}

// An item gone in the middle of a batch has its turn but frees nothing: the
// ledger (what the history and the console report) keeps each later item's
// own size.
void TestCleaningRun::ledgerPastAnItemGone()
{
    if (!TestSystem::trashFollowsEnvironment())
        QSKIP("elsewhere an item gone is refused, and its batch ends there");
    const QString account = m_home->path() + QStringLiteral("/acct");
    const QString files = account + QStringLiteral("/Files/");
    // Sizes whose sums tell which items were counted.
    const QMap<QString, int> sizes {
        {QStringLiteral("a"), 1}, {QStringLiteral("b"), 20}, {QStringLiteral("c"), 300}};
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        QVERIFY(TestSystem::makeFileModifiedAt(QFile::encodeName(files + it.key()),
                                               fixedNow - 900 * 86400,
                                               QByteArray(it.value(), 'x')));
    }
    const Document config = Document::parse(
        ConfigJson::document({account}, {ConfigJson::record("x", "365", "true", "f")})
            .toStdString());
    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    run.plan(config);
    QCOMPARE(int(run.workers().size()), 1);
    // The order the worker takes them in.
    QStringList order;
    for (const Item &item : run.workers().front()->files())
        order << QString::fromStdString(std::string(item.name));
    QCOMPARE(order.size(), 3);
    CleanLedger ledger(run, config);
    ledger.watch();
    // The second goes before its turn.
    run.setProgress([&](int count) {
        if (count == 1)
            QVERIFY(QFile::remove(files + order.at(1)));
    });
    StdoutCapture capture;
    run.run();
    capture.lines();

    QCOMPARE(run.moved(), 2);
    QCOMPARE(run.alreadyGone(), 1);
    const Tally moved = CleanLedger::total(ledger.moved());
    QCOMPARE(moved.files, qint64(2));
    QCOMPARE(moved.bytes, quint64(sizes.value(order.at(0)) + sizes.value(order.at(2))));
    QVERIFY(ledger.refused().empty());
}

void TestCleaningRun::accountSwapped_data()
{
    QTest::addColumn<bool>("duringScan"); // else between the scan and the move
    QTest::newRow("between the scan and the move") << false;
    QTest::newRow("while the scan is below it") << true;
}

// The first account folder is swapped for another folder of the same names:
// nothing moves from either, the account is refused with its reason, and
// the second account is cleaned.  Where the bin takes paths (Windows), by
// the folder's file ID; elsewhere by the folder held open.
void TestCleaningRun::accountSwapped()
{
    QFETCH(bool, duringScan);
    const QString first = m_home->path() + QStringLiteral("/first");
    const QString second = m_home->path() + QStringLiteral("/second");
    const QString backup = m_home->path() + QStringLiteral("/backup");
    for (const QString &account : {first, second, backup}) {
        QVERIFY(makeFile(account + QStringLiteral("/Files/old.doc"), 900));
        QVERIFY(makeFile(account + QStringLiteral("/FileStorage/File/2019-01/a.doc"), 900));
    }
    const QString aside = first + QStringLiteral(".real");
    const auto swap = [&] {
        QVERIFY(QDir().rename(first, aside));
        QVERIFY(QDir().rename(backup, first));
    };
    bool swapped = false;
    ExpiredScan scan([] { return Moment {fixedNow, 0}; });
    scan.setListed([&](const std::string &folder) {
        if (duringScan && !swapped && folder == "Files") {
            swapped = true;
            swap();
        }
    });
    CleaningRun run(std::move(scan));
    run.plan(Document::parse(ConfigJson::document({first, second},
                                                  {ConfigJson::record("a", "365", "true", "f"),
                                                   ConfigJson::record("b", "365", "true", "f")})
                                 .toStdString()));
    QCOMPARE(swapped, duringScan);
    if (!duringScan)
        swap();
    const QStringList before = manifest(m_home->path());
    StdoutCapture capture;
    run.run();

    std::vector<std::string> refused = run.refusedAccounts();
    for (const std::string &line : run.refusals())
        refused.push_back(line);
    QCOMPARE(int(refused.size()), 1);
    QVERIFY2(QString::fromStdString(refused[0])
                 .contains(duringScan ? QStringLiteral("changed while it was scanned")
                                      : QStringLiteral("no longer the folder that was scanned")),
             refused[0].c_str());
    QCOMPARE(run.moved(), 2);
    QStringList expected = before;
    QVERIFY(expected.removeOne(QStringLiteral("second/Files/old.doc")));
    QVERIFY(expected.removeOne(QStringLiteral("second/FileStorage/File/2019-01/a.doc")));
    QCOMPARE(manifest(m_home->path()), expected);
}

void TestCleaningRun::stopAsked_data()
{
    QTest::addColumn<int>("at"); // the stop is asked for once this many items have moved
    QTest::addColumn<int>("moved");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("ended"); // workers that ran to their end
    // Two accounts of three old files and one old month folder each, files
    // first.
    QTest::newRow("never") << -1 << 8 << false << 2;
    QTest::newRow("before the first item") << 0 << 0 << true << 0;
    QTest::newRow("after the second file") << 2 << 2 << true << 0;
    QTest::newRow("after the first account's folder") << 4 << 4 << true << 1;
    QTest::newRow("in the second account") << 5 << 5 << true << 1;
    QTest::newRow("after the last item") << 8 << 8 << false << 2;
}

// A stop takes effect between two items: those moved are in the record,
// the rest are where they were, and a stop at the very end stops nothing.
void TestCleaningRun::stopAsked()
{
    QFETCH(int, at);
    QFETCH(int, moved);
    QFETCH(bool, stopped);
    QFETCH(int, ended);

    QStringList folders;
    for (const char *name : {"a", "b"}) {
        const QString account = m_home->path() + QLatin1Char('/') + QLatin1String(name);
        for (int i = 0; i < 3; ++i)
            QVERIFY(makeFile(account + QStringLiteral("/Attachment/f%1.dat").arg(i), 900));
        QVERIFY(makeFile(account + QStringLiteral("/FileStorage/Cache/2019-01/in.jpg"), 900));
        folders << account;
    }
    const Document config
        = Document::parse(ConfigJson::document(folders,
                                               {ConfigJson::record("x", "365", "true", "c"),
                                                ConfigJson::record("y", "365", "true", "c")})
                              .toStdString());
    const QStringList before = manifest(m_home->path());

    CleaningRun run(ExpiredScan([] { return Moment {fixedNow, 0}; }));
    run.plan(config);
    QCOMPARE(run.totalFiles() + run.totalDirs(), 8);
    int count = 0;
    run.setProgress([&count](int handled) { count = handled; });
    run.setStopAsked([&count, at] { return at >= 0 && count >= at; });
    const QString recordPath = m_home->path() + QStringLiteral("/program/last-clean.record");
    CleanRecord::Writer record(recordPath);
    run.setRecord(&record);
    StdoutCapture capture;
    QVERIFY(run.run());
    record.finish();

    QCOMPARE(run.moved(), moved);
    QCOMPARE(run.stopped(), stopped);
    QCOMPARE(capture.lines().count(finished), ended);
    // Each item, file or month folder, holds one file.
    QStringList after = manifest(m_home->path());
    after.removeAll(QStringLiteral("program/last-clean.record"));
    QCOMPARE(after.size(), before.size() - moved);
    // Where the bin does not say where an item went (Wine), nothing is noted.
    const std::vector<CleanRecord::Entry> entries = CleanRecord::read(recordPath);
    QCOMPARE(int(entries.size()), TestSystem::recycleBinSaysWhere() ? moved : 0);
    QStringList left = before;
    for (const CleanRecord::Entry &entry : entries) {
        const QString original
            = QDir(m_home->path()).relativeFilePath(QFile::decodeName(entry.original.c_str()));
        QVERIFY2(QFileInfo::exists(QFile::decodeName(entry.location.c_str())),
                 entry.location.c_str());
        // A month folder holds one file.
        const int removed
            = left.removeAll(original) + left.removeAll(original + QStringLiteral("/in.jpg"));
        QVERIFY2(removed == 1, qPrintable(original));
    }
    if (TestSystem::recycleBinSaysWhere())
        QCOMPARE(after, left);
}

QTEST_GUILESS_MAIN(TestCleaningRun)
#include "tst_cleaningrun.moc"
