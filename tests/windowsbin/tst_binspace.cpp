// Whether a run fits in each drive's Recycle Bin, and what the status line
// says when it does not.

#include <QtTest>

#include "binspace.h"
#include "shortfalltext.h"

namespace {

constexpr qint64 unknown = -1;
constexpr quint64 MB = 1024 * 1024;
constexpr quint64 GB = 1024 * MB;

DriveNeed need(const char *drive, bool hasBin, bool limited, qint64 capacity, quint64 used,
               quint64 needed)
{
    DriveNeed result;
    result.bin.drive = drive;
    result.bin.hasBin = hasBin;
    result.bin.limited = limited;
    if (capacity != unknown)
        result.bin.capacity = quint64(capacity);
    result.bin.used = used;
    result.needed = needed;
    return result;
}

} // namespace

class TestBinSpace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortfall_data();
    void shortfall();
    void firstShortfall();
    void capacity_data();
    void capacity();
    void shortfallText_data();
    void shortfallText();
};

// "fits", or the kind of shortfall with the room left.
void TestBinSpace::shortfall_data()
{
    QTest::addColumn<bool>("hasBin");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<quint64>("used");
    QTest::addColumn<quint64>("needed");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<quint64>("room");

    QTest::newRow("room to spare")
        << true << true << qint64(10 * GB) << 2 * GB << GB << "fits" << quint64(0);
    QTest::newRow("exactly the room left")
        << true << true << qint64(10 * GB) << 2 * GB << 8 * GB << "fits" << quint64(0);
    QTest::newRow("one byte too many")
        << true << true << qint64(10 * GB) << 2 * GB << 8 * GB + 1 << "TooSmall" << 8 * GB;
    QTest::newRow("empty bin smaller than the run")
        << true << true << qint64(GB) << quint64(0) << 3 * GB << "TooSmall" << GB;
    QTest::newRow("bin already over its size")
        << true << true << qint64(GB) << 2 * GB << quint64(1) << "TooSmall" << quint64(0);
    QTest::newRow("nothing to move, full bin")
        << true << true << qint64(GB) << GB << quint64(0) << "fits" << quint64(0);
    QTest::newRow("size unknown") << true << true << unknown << quint64(0) << MB << "UnknownSize"
                                  << quint64(0);
    QTest::newRow("no bin") << false << true << qint64(10 * GB) << quint64(0) << MB << "NoBin"
                            << quint64(0);
    QTest::newRow("no bin, even without a size limit")
        << false << false << unknown << quint64(0) << MB << "NoBin" << quint64(0);
    QTest::newRow("no size limit, size unknown")
        << true << false << unknown << quint64(0) << 500 * GB << "fits" << quint64(0);
    QTest::newRow("no size limit, small size said")
        << true << false << qint64(MB) << MB << 500 * GB << "fits" << quint64(0);
    QTest::newRow("largest sizes")
        << true << true << qint64(std::numeric_limits<qint64>::max())
        << std::numeric_limits<quint64>::max() - 1 << std::numeric_limits<quint64>::max()
        << "TooSmall" << quint64(0);
}

void TestBinSpace::shortfall()
{
    QFETCH(bool, hasBin);
    QFETCH(bool, limited);
    QFETCH(qint64, capacity);
    QFETCH(quint64, used);
    QFETCH(quint64, needed);
    QFETCH(QString, verdict);
    QFETCH(quint64, room);

    const std::optional<BinShortfall> found
        = BinSpace::shortfall(need("D:", hasBin, limited, capacity, used, needed));
    if (verdict == QLatin1String("fits")) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    const char *kinds[] = {"NoBin", "UnknownSize", "TooSmall"};
    QCOMPARE(QLatin1String(kinds[int(found->kind)]), verdict);
    QCOMPARE(found->drive, std::string("D:"));
    QCOMPARE(found->needed, needed);
    QCOMPARE(found->room, room);
}

// The first drive that does not fit is named, whatever comes after it.
void TestBinSpace::firstShortfall()
{
    const std::vector<DriveNeed> needs = {
        need("C:", true, true, qint64(10 * GB), 0, GB),
        need("E:", true, true, qint64(GB), 0, 2 * GB),
        need("F:", false, true, unknown, 0, MB),
    };
    const std::optional<BinShortfall> found = BinSpace::firstShortfall(needs);
    QVERIFY(found);
    QCOMPARE(found->drive, std::string("E:"));
    QCOMPARE(found->kind, BinShortfall::Kind::TooSmall);
    QVERIFY(!BinSpace::firstShortfall({needs.front()}));
    QVERIFY(!BinSpace::firstShortfall({}));
}

// The bin's size from the policy, the user's setting or the default share.
void TestBinSpace::capacity_data()
{
    QTest::addColumn<qint64>("policy"); // percent, or unknown
    QTest::addColumn<qint64>("maxCapacity"); // megabytes, or unknown
    QTest::addColumn<qint64>("volume"); // bytes, or unknown
    QTest::addColumn<qint64>("expected"); // bytes, or unknown

    QTest::newRow("the user's size")
        << unknown << qint64(2048) << qint64(500 * GB) << qint64(2 * GB);
    QTest::newRow("the user's size, volume unknown")
        << unknown << qint64(100) << unknown << qint64(100 * MB);
    QTest::newRow("policy over the user's size")
        << qint64(3) << qint64(2048) << qint64(100 * GB) << qint64(3 * GB);
    QTest::newRow("policy of 0: nothing fits")
        << qint64(0) << qint64(2048) << qint64(100 * GB) << qint64(0);
    QTest::newRow("policy over 100 %")
        << qint64(250) << unknown << qint64(10 * GB) << qint64(10 * GB);
    QTest::newRow("policy, odd volume size") << qint64(7) << unknown << qint64(1001) << qint64(70);
    QTest::newRow("policy, volume unknown") << qint64(5) << qint64(2048) << unknown << unknown;
    QTest::newRow("default, small volume")
        << unknown << unknown << qint64(32 * GB) << qint64(32 * GB / 10);
    QTest::newRow("default, exactly 40 GB")
        << unknown << unknown << qint64(40 * GB) << qint64(4 * GB);
    QTest::newRow("default, 1 TB")
        << unknown << unknown << qint64(1024 * GB) << qint64(4 * GB + 984 * GB / 20);
    QTest::newRow("default, volume unknown") << unknown << unknown << unknown << unknown;
}

void TestBinSpace::capacity()
{
    QFETCH(qint64, policy);
    QFETCH(qint64, maxCapacity);
    QFETCH(qint64, volume);
    QFETCH(qint64, expected);

    const auto given = [](qint64 value) {
        return value == unknown ? std::nullopt : std::optional<std::uint32_t>(value);
    };
    const std::optional<std::uint64_t> got = BinSpace::capacity(
        given(policy), given(maxCapacity),
        volume == unknown ? std::nullopt : std::optional<std::uint64_t>(volume));
    QCOMPARE(got.has_value(), expected != unknown);
    if (got)
        QCOMPARE(qint64(*got), expected);
}

void TestBinSpace::shortfallText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("text");

    QTest::newRow("too small") << int(BinShortfall::Kind::TooSmall) << "D:"
                               << "D盘回收站空间不足：需要3.2 GB，只剩1.0 GB。未移动任何文件。";
    QTest::newRow("no bin") << int(BinShortfall::Kind::NoBin) << "E:"
                            << "E盘没有回收站，未移动任何文件。";
    QTest::newRow("size unknown")
        << int(BinShortfall::Kind::UnknownSize) << "C:"
        << "无法得知C盘回收站还剩多少空间（需要3.2 GB），未移动任何文件。";
    QTest::newRow("volume on a folder") << int(BinShortfall::Kind::NoBin) << "C:\\mnt\\photos"
                                        << "C:\\mnt\\photos没有回收站，未移动任何文件。";
}

void TestBinSpace::shortfallText()
{
    QFETCH(int, kind);
    QFETCH(QString, drive);
    QFETCH(QString, text);

    BinShortfall shortfall;
    shortfall.kind = BinShortfall::Kind(kind);
    shortfall.drive = drive.toStdString();
    shortfall.needed = quint64(3.2 * GB);
    shortfall.room = GB;
    QCOMPARE(
        ::shortfallText(shortfall, [](const char *source) { return QString::fromUtf8(source); }),
        text);
}

QTEST_GUILESS_MAIN(TestBinSpace)
#include "tst_binspace.moc"
