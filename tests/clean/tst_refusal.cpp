// Why the Recycle Bin refused an item: the kind that a system error or a
// shell result stands for (so that the window blames the right side), and
// the names the history keeps them by.

#include <cerrno>

#include <QtTest>

#include "refusal.h"

Q_DECLARE_METATYPE(RefusalKind)
Q_DECLARE_METATYPE(MoveSide)

class TestRefusal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names();
    void systemError_data();
    void systemError();
    void shellResult_data();
    void shellResult();
};

void TestRefusal::names()
{
    // Every kind is read back as itself, whatever the history was written
    // by; a name from a newer version is Other, never an error.
    const RefusalKind kinds[]
        = {RefusalKind::Other,         RefusalKind::SourceDenied, RefusalKind::TrashDenied,
           RefusalKind::TrashUnusable, RefusalKind::InUse,        RefusalKind::NoRoom,
           RefusalKind::PathTooLong,   RefusalKind::Link,         RefusalKind::Changed,
           RefusalKind::WouldDelete};
    QSet<QString> seen;
    for (const RefusalKind kind : kinds) {
        const QString name = QString::fromLatin1(Refusals::name(kind));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
        QVERIFY(Refusals::fromName(name.toStdString()) == kind);
    }
    QVERIFY(Refusals::fromName("eaten_by_a_grue") == RefusalKind::Other);
    QVERIFY(Refusals::fromName("") == RefusalKind::Other);
}

void TestRefusal::systemError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<MoveSide>("side");
    QTest::addColumn<RefusalKind>("kind");

    // A read-only source folder and a trash folder that cannot be written
    // both give EACCES: only the side tells them apart.
    QTest::newRow("EACCES at the source")
        << EACCES << MoveSide::Source << RefusalKind::SourceDenied;
    QTest::newRow("EACCES at the trash") << EACCES << MoveSide::Trash << RefusalKind::TrashDenied;
    QTest::newRow("EPERM at the source (sticky folder)")
        << EPERM << MoveSide::Source << RefusalKind::SourceDenied;
    QTest::newRow("EROFS at the trash") << EROFS << MoveSide::Trash << RefusalKind::TrashDenied;
    QTest::newRow("ENOSPC") << ENOSPC << MoveSide::Trash << RefusalKind::NoRoom;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << MoveSide::Source << RefusalKind::PathTooLong;
    QTest::newRow("ELOOP") << ELOOP << MoveSide::Source << RefusalKind::Link;
    QTest::newRow("EBUSY") << EBUSY << MoveSide::Source << RefusalKind::InUse;
    QTest::newRow("EIO") << EIO << MoveSide::Trash << RefusalKind::Other;
    QTest::newRow("no error") << 0 << MoveSide::Source << RefusalKind::Other;
}

void TestRefusal::systemError()
{
    QFETCH(int, error);
    QFETCH(MoveSide, side);
    QFETCH(RefusalKind, kind);
    QCOMPARE(Refusals::name(Refusals::ofSystemError(error, side)), Refusals::name(kind));
}

void TestRefusal::shellResult_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<RefusalKind>("kind");

    QTest::newRow("sharing violation") << 0x80070020u << RefusalKind::InUse;
    QTest::newRow("copy engine: sharing violation at the source")
        << 0x80270027u << RefusalKind::InUse;
    QTest::newRow("access denied") << 0x80070005u << RefusalKind::SourceDenied;
    QTest::newRow("copy engine: access denied at the bin")
        << 0x80270022u << RefusalKind::TrashDenied;
    QTest::newRow("file name too long (206)") << 0x800700CEu << RefusalKind::PathTooLong;
    QTest::newRow("copy engine: path too long for the bin")
        << 0x80270038u << RefusalKind::PathTooLong;
    QTest::newRow("disk full") << 0x80070070u << RefusalKind::NoRoom;
    QTest::newRow("copy engine: too big for the bin") << 0x80270037u << RefusalKind::NoRoom;
    QTest::newRow("copy engine: would delete for good") << 0x80270036u << RefusalKind::WouldDelete;
    QTest::newRow("copy engine: no bin") << 0x8027003Au << RefusalKind::TrashUnusable;
    QTest::newRow("aborted") << 0x80004004u << RefusalKind::Other;
}

void TestRefusal::shellResult()
{
    QFETCH(quint32, code);
    QFETCH(RefusalKind, kind);
    QCOMPARE(Refusals::name(Refusals::ofShellResult(std::int32_t(code))), Refusals::name(kind));
}

QTEST_GUILESS_MAIN(TestRefusal)
#include "tst_refusal.moc"
