#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include "error.h"
#include "folderlisting.h"

// The folder listing, built once over the POSIX calls and once over Qt (what
// Windows uses), so that both give the same answers.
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
    QVERIFY(QFile::link(root + QStringLiteral("/file.jpg"), root + QStringLiteral("/to file")));
    QVERIFY(QFile::link(root + QStringLiteral("/folder"), root + QStringLiteral("/to folder")));
    QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/fifo")).constData(), 0600), 0);

    using Kind = FolderEntry::Kind;
    const std::map<std::string, Kind> expected
        = {{"folder", Kind::Folder},    {"file.jpg", Kind::File},  {"to file", Kind::File},
           {"to folder", Kind::Folder}, {"dangling", Kind::Other}, {"fifo", Kind::Other}};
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
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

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
        if (geteuid() == 0)
            QSKIP("root reads every folder");
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QVERIFY_EXCEPTION_THROWN(list(path, ListingDetail::Kind), Error);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
