#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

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
    if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("unreadable")) {
        if (!TestSystem::hasModeBits() || TestSystem::isRoot())
            QSKIP("mode bits keep nobody out here");
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QVERIFY_EXCEPTION_THROWN(list(path, ListingDetail::Kind), Error);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
