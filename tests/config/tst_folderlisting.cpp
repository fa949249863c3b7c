#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "error.h"
#include "folderlisting.h"
#include "testsystem.h"

// The folder listing, built once over the POSIX calls and once over Qt (what
// Windows uses), so that both give the same answers; on Windows over Qt only.
class TestFolderListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds();
    void modificationTimes_data();
    void modificationTimes();
    void refused_data();
    void refused();
    void openFolder_data();
    void openFolder();
    void openFolderListsLinksAsThemselves();
    void vanishedWhileListed_data();
    void vanishedWhileListed();

private:
    std::map<std::string, FolderEntry> list(const QString &folder, ListingDetail detail)
    {
        std::map<std::string, FolderEntry> entries;
        listFolder(nativePath(folder), detail,
                   [&entries](const FolderEntry &entry) { entries[entry.name] = entry; });
        return entries;
    }
};

void TestFolderListing::kinds()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir(root).mkdir(QStringLiteral("folder")));
    QFile file(root + QStringLiteral("/file.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    using Kind = FolderEntry::Kind;
    std::map<std::string, Kind> expected = {{"folder", Kind::Folder}, {"file.jpg", Kind::File}};
    if (TestSystem::hasSymbolicLinks()) {
        const QByteArray base = QFile::encodeName(root) + '/';
        QVERIFY(TestSystem::makeSymbolicLink(base + "file.jpg", base + "to file"));
        QVERIFY(TestSystem::makeSymbolicLink(base + "folder", base + "to folder"));
        QVERIFY(TestSystem::makeSymbolicLink(base + "nowhere", base + "dangling"));
        QVERIFY(TestSystem::makeFifo(base + "fifo"));
        expected.insert({{"to file", Kind::File},
                         {"to folder", Kind::Folder},
                         {"dangling", Kind::Other},
                         {"fifo", Kind::Other}});
    }
    for (ListingDetail detail : {ListingDetail::Kind, ListingDetail::KindAndModified}) {
        const auto entries = list(root, detail);
        QCOMPARE(entries.size(), expected.size()); // "." and ".." are not entries
        for (const auto &[name, kind] : expected) {
            QVERIFY2(entries.count(name), name.c_str());
            QVERIFY2(entries.at(name).kind == kind, name.c_str());
        }
    }
}

void TestFolderListing::modificationTimes_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<long>("nanoseconds");
    QTest::newRow("recent") << qint64(1700000000) << 250000000L;
    QTest::newRow("whole second") << qint64(1600000000) << 0L;
    QTest::newRow("before 1970") << qint64(-2) << 500000000L; // 1.5 s before the epoch
}

void TestFolderListing::modificationTimes()
{
    QFETCH(qint64, seconds);
    QFETCH(long, nanoseconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(TestSystem::setModified(QFile::encodeName(path), seconds, nanoseconds));

    const FolderEntry entry = list(dir.path(), ListingDetail::KindAndModified).at("old.mp4");
    QCOMPARE(entry.modifiedSeconds, seconds);
    // Qt keeps milliseconds only; every value here is a whole number of them.
    QCOMPARE(entry.modifiedNanoseconds, nanoseconds);
}

void TestFolderListing::refused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("plain file") << QStringLiteral("file");
    QTest::newRow("unreadable folder") << QStringLiteral("unreadable");
}

// A folder that cannot be listed must never look empty.
void TestFolderListing::refused()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath(what);
    // Modes do not stop root: then the listing runs as "nobody", who may
    // pass through the temporary folder but not into the locked one.
    bool asNobody = false;
    if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("unreadable")) {
        if (!TestSystem::hasModeBits())
            QSKIP("mode bits keep nobody out here");
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        asNobody = TestSystem::isRoot();
        if (asNobody) {
            QVERIFY(QFile::setPermissions(dir.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ExeOther));
            if (!TestSystem::setEffectiveUser(65534))
                QSKIP("cannot take the user id of nobody");
        }
    }
    bool refused = false;
    try {
        list(path, ListingDetail::Kind);
    } catch (const Error &) {
        refused = true;
    }
    // Back to root before any check can return early.
    if (asNobody)
        QVERIFY(TestSystem::setEffectiveUser(0));
    QVERIFY(refused);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

namespace {

// A folder with one of each kind of entry that can stand where the scan
// would enter a folder.
void makeEntries(const QString &root)
{
    QVERIFY(QDir(root).mkpath(QStringLiteral("folder/inner")));
    QFile file(root + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (TestSystem::hasSymbolicLinks()) {
        const QByteArray base = QFile::encodeName(root) + '/';
        QVERIFY(TestSystem::makeSymbolicLink(base + "folder", base + "to folder"));
        QVERIFY(TestSystem::makeSymbolicLink(base + "nowhere", base + "dangling"));
        QVERIFY(TestSystem::makeSymbolicLink(base + "file", base + "to file"));
        QVERIFY(TestSystem::setLinkModified(base + "to file", 1500000000));
    }
}

} // namespace

void TestFolderListing::openFolder_data()
{
    QTest::addColumn<bool>("asAccount"); // the name opened as an account folder, else below one
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // open, closed (left alone) or throws
    QTest::newRow("folder") << false << QStringLiteral("folder") << QStringLiteral("open");
    QTest::newRow("missing") << false << QStringLiteral("missing") << QStringLiteral("closed");
    QTest::newRow("link to a folder")
        << false << QStringLiteral("to folder") << QStringLiteral("closed");
    QTest::newRow("dangling link")
        << false << QStringLiteral("dangling") << QStringLiteral("closed");
    QTest::newRow("plain file") << false << QStringLiteral("file") << QStringLiteral("throws");
    QTest::newRow("account folder") << true << QStringLiteral("folder") << QStringLiteral("open");
    QTest::newRow("account folder a link")
        << true << QStringLiteral("to folder") << QStringLiteral("open");
    QTest::newRow("account folder missing")
        << true << QStringLiteral("missing") << QStringLiteral("closed");
    QTest::newRow("account folder a plain file")
        << true << QStringLiteral("file") << QStringLiteral("throws");
    // Windows reports both as not found; only the first is missing.
    QTest::newRow("account folder below a missing one")
        << true << QStringLiteral("missing/deeper/account") << QStringLiteral("closed");
    QTest::newRow("account folder below a plain file")
        << true << QStringLiteral("file/deeper/account") << QStringLiteral("throws");
}

void TestFolderListing::openFolder()
{
    QFETCH(bool, asAccount);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    if ((name == QLatin1String("to folder") || name == QLatin1String("dangling"))
        && !TestSystem::hasSymbolicLinks())
        QSKIP("no symbolic links here");
    QTemporaryDir dir;
    makeEntries(dir.path());
    OpenFolder folder;
    try {
        folder = asAccount ? OpenFolder::account(nativePath(dir.filePath(name)))
                           : OpenFolder::account(nativePath(dir.path())).folder(nativePath(name));
    } catch (const Error &) {
        QCOMPARE(QStringLiteral("throws"), expected);
        return;
    }
    QCOMPARE(folder.isOpen() ? QStringLiteral("open") : QStringLiteral("closed"), expected);
    if (folder.isOpen()) {
        // What an open folder holds is listed from it.
        std::vector<std::string> names;
        folder.list(ListingDetail::Kind,
                    [&](const EntryView &entry) { names.emplace_back(entry.name); });
        QCOMPARE(names, std::vector<std::string> {"inner"});
        QVERIFY(folder.folder("inner").isOpen());
    }
}

// Below an account folder a link is never followed: it is a link with its
// own time, or where the platform cannot read that time, left alone.
void TestFolderListing::openFolderListsLinksAsThemselves()
{
    if (!TestSystem::hasSymbolicLinks())
        QSKIP("no symbolic links here");
    QTemporaryDir dir;
    makeEntries(dir.path());

    std::map<std::string, EntryView> entries;
    std::vector<std::string> names; // the views last for the call only
    names.reserve(8);
    const OpenFolder folder = OpenFolder::account(nativePath(dir.path()));
    folder.list(ListingDetail::KindAndModified, [&](const EntryView &entry) {
        names.emplace_back(entry.name);
        EntryView kept = entry;
        kept.name = names.back();
        entries[names.back()] = kept;
    });
    using Kind = FolderEntry::Kind;
#ifdef LINKS_LEFT_ALONE
    const Kind link = Kind::Other;
#else
    const Kind link = Kind::Link;
#endif
    const std::map<std::string, Kind> expected = {{"folder", Kind::Folder},
                                                  {"file", Kind::File},
                                                  {"to folder", link},
                                                  {"dangling", link},
                                                  {"to file", link}};
    QCOMPARE(entries.size(), expected.size());
    for (const auto &[name, kind] : expected) {
        QVERIFY2(entries.count(name), name.c_str());
        QVERIFY2(entries.at(name).kind == kind, name.c_str());
    }
    if (link == Kind::Link)
        QCOMPARE(entries.at("to file").modifiedSeconds, qint64(1500000000));
}

void TestFolderListing::vanishedWhileListed_data()
{
    QTest::addColumn<bool>("open"); // OpenFolder::list, else listFolder
    QTest::addColumn<bool>("timed");
    QTest::newRow("listFolder, kinds") << false << false;
    QTest::newRow("listFolder, kinds and times") << false << true;
    QTest::newRow("open folder, kinds") << true << false;
    QTest::newRow("open folder, kinds and times") << true << true;
}

// Files removed while their folder is listed (the client removes its own
// caches at any time) are no entries, and no failure: the rest is listed.
void TestFolderListing::vanishedWhileListed()
{
    QFETCH(bool, open);
    QFETCH(bool, timed);
    QTemporaryDir dir;
    const std::string root = nativePath(dir.path());
    // More than one read of the folder and one batch of statuses hold.
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i) {
        QFile file(dir.filePath(QStringLiteral("f%1.jpg").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const ListingDetail detail = timed ? ListingDetail::KindAndModified : ListingDetail::Kind;
    const auto listing = [&](const std::function<void(const std::string &)> &visit) {
        if (open) {
            OpenFolder::account(root).list(
                detail, [&](const EntryView &entry) { visit(std::string(entry.name)); });
        } else {
            listFolder(root, detail, [&](const FolderEntry &entry) { visit(entry.name); });
        }
    };
    std::vector<std::string> order;
    listing([&](const std::string &name) { order.push_back(name); });
    QCOMPARE(int(order.size()), count);
    const std::set<std::string> all(order.begin(), order.end());
    // At the first entry, all but the first hundred go.
    const std::set<std::string> kept(order.begin(), order.begin() + 100);
    std::set<std::string> seen;
    try {
        listing([&](const std::string &name) {
            if (seen.empty()) {
                for (std::size_t i = 100; i < order.size(); ++i)
                    QFile::remove(dir.filePath(displayPath(order[i])));
            }
            seen.insert(name);
        });
    } catch (const Error &error) {
        QFAIL(error.what());
    }
    QVERIFY(std::includes(all.begin(), all.end(), seen.begin(), seen.end()));
    QVERIFY(std::includes(seen.begin(), seen.end(), kept.begin(), kept.end()));
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
