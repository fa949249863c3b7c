#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include "error.h"
#include "expiredscan.h"
#include "layoutfixture.h"
#include "layouts.h"
#include "testsystem.h"

// The scan over small account folders whose ages are set relative to a fixed
// "now": 2021-04-20 12:00 UTC (the tests run with TZ=UTC).
namespace {

const qint64 fixedNow = QDateTime(QDate(2021, 4, 20), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();

// "400d", "23h", "-1s", "90m": an age before now.
qint64 ageSeconds(const QByteArray &text)
{
    const qint64 n = text.left(text.size() - 1).toLongLong();
    switch (text.back()) {
    case 'd':
        return n * 86400;
    case 'h':
        return n * 3600;
    case 'm':
        return n * 60;
    default:
        return n;
    }
}

// Builds the entries below `root`: "a/b/" is a folder, "a/b=400d" a file of
// that age, "a/b>target" a symbolic link, "a/b>target=400d" one of that age
// itself.
void build(const QByteArray &root, const QByteArrayList &entries, qint64 nowSeconds)
{
    for (const QByteArray &entry : entries) {
        if (entry.endsWith('/')) {
            QVERIFY(QDir().mkpath(QFile::decodeName(root + '/' + entry)));
            continue;
        }
        const int link = entry.indexOf('>');
        if (link > 0) {
            const QByteArray path = root + '/' + entry.left(link);
            const int age = entry.indexOf('=', link);
            const QByteArray target = entry.mid(link + 1, age < 0 ? -1 : age - link - 1);
            QVERIFY(QDir().mkpath(QFileInfo(QFile::decodeName(path)).path()));
            QVERIFY(TestSystem::makeSymbolicLink(target, path));
            if (age > 0) {
                QVERIFY(
                    TestSystem::setLinkModified(path, nowSeconds - ageSeconds(entry.mid(age + 1))));
            }
            continue;
        }
        const int eq = entry.lastIndexOf('=');
        const QByteArray path = root + '/' + entry.left(eq);
        QVERIFY2(TestSystem::makeFileModifiedAt(path, nowSeconds - ageSeconds(entry.mid(eq + 1))),
                 path.constData());
    }
}

// The paths below `root`, with forward slashes, as the tables write them.
QByteArrayList relative(const ItemList &items, const QByteArray &root)
{
    QByteArrayList result;
    for (const Item &item : items) {
        QByteArray bytes = QByteArray::fromStdString(item.path());
        bytes.replace('\\', '/');
        result << (bytes.startsWith(root + '/') ? bytes.mid(root.size() + 1) : bytes);
    }
    return result;
}

// An account folder as config.json would name it, in Windows form, and where
// it lies: inside the Wine prefix `prefix` on Linux (WINEPREFIX is set to
// it), inside `prefix` itself on Windows.
struct Account
{
    QString stored;
    QByteArray native; // with forward slashes
};

Account makeAccount(const QString &prefix,
                    const QString &below = QStringLiteral("WeChat Files/wxid_a"))
{
#ifdef Q_OS_WIN
    QString stored = prefix + QStringLiteral("/Documents/") + below;
    const QByteArray native = stored.toUtf8();
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
#else
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    QString stored = QStringLiteral("C:\\Users\\me\\Documents\\") + below;
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QByteArray native
        = QFile::encodeName(prefix) + "/drive_c/users/me/Documents/" + QFile::encodeName(below);
#endif
    return {stored, native};
}

QByteArrayList sorted(QByteArrayList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Where each selected file lies in the walk: the category, then the flat
// folders before the month folders ("*" any one component).
int walkPosition(const QByteArray &path)
{
    const char *folders[] = {"Attachment",
                             "FileStorage/Cache",
                             "cache",
                             "Files",
                             "FileStorage/File",
                             "FileStorage/MsgAttach/*/File",
                             "msg/file",
                             "Image/Image",
                             "FileStorage/Image",
                             "FileStorage/MsgAttach/*/Image",
                             "FileStorage/MsgAttach/*/Thumb",
                             "msg/attach",
                             "Video",
                             "FileStorage/Video",
                             "msg/video"};
    const QByteArrayList steps = path.split('/');
    for (int i = 0; i < int(std::size(folders)); ++i) {
        const QByteArrayList pattern = QByteArray(folders[i]).split('/');
        bool match = steps.size() > pattern.size();
        for (int j = 0; match && j < pattern.size(); ++j)
            match = pattern[j] == "*" || pattern[j] == steps[j];
        if (match)
            return i;
    }
    return -1;
}

Clock fixedClock(qint64 seconds)
{
    return [seconds] { return Moment {seconds, 0}; };
}

} // namespace

class TestExpiredScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void beforeDeadline_data();
    void beforeDeadline();
    void monthFolder_data();
    void monthFolder();
    void thresholdMonth_data();
    void thresholdMonth();
    void scan_data();
    void scan();
    void layouts_data();
    void layouts();
    void layoutOf_data();
    void layoutOf();
    void failure_data();
    void failure();
    void freshClockPerCategory();
    void wallClockAcrossDaylightSaving_data();
    void wallClockAcrossDaylightSaving();
    void ageLimitAsLocalDays_data();
    void ageLimitAsLocalDays();

private:
    TestSystem::TemporaryDir m_home;
};

void TestExpiredScan::initTestCase()
{
    QVERIFY(m_home.isValid());
    TestSystem::setTrashHome(m_home.path(), m_home.path() + QStringLiteral("/data"));
    QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
}

void TestExpiredScan::beforeDeadline_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("tdYear");
    QTest::addColumn<int>("tdMonth");
    QTest::addColumn<bool>("before");
    QTest::newRow("earlier year, later month") << 2019 << 12 << 2020 << 3 << true;
    QTest::newRow("earlier year, month 13") << 2019 << 13 << 2020 << 3 << true;
    QTest::newRow("same month") << 2020 << 3 << 2020 << 3 << false;
    QTest::newRow("month before, same year") << 2020 << 2 << 2020 << 3 << true;
    QTest::newRow("month 13, same year") << 2020 << 13 << 2020 << 12 << false;
    QTest::newRow("later year, earlier month") << 2021 << 2 << 2020 << 3 << false;
}

void TestExpiredScan::beforeDeadline()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, tdYear);
    QFETCH(int, tdMonth);
    QFETCH(bool, before);
    QCOMPARE(ExpiredScan::before_deadline(year, month, tdYear, tdMonth), before);
}

void TestExpiredScan::monthFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isMonth"); // starts as one: four digits, a hyphen, two digits
    // Starts as a month folder does but is none in full: left alone.
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::newRow("2020-04") << QStringLiteral("2020-04") << true << false << 2020 << 4;
    QTest::newRow("2020-12") << QStringLiteral("2020-12") << true << false << 2020 << 12;
    QTest::newRow("2020-041 is month 41")
        << QStringLiteral("2020-041") << true << false << 2020 << 41;
    QTest::newRow("2020-003 is month 3")
        << QStringLiteral("2020-003") << true << false << 2020 << 3;
    QTest::newRow("2019-13") << QStringLiteral("2019-13") << true << false << 2019 << 13;
    QTest::newRow("trailing blank") << QStringLiteral("2020-04 ") << true << false << 2020 << 4;
    QTest::newRow("full-width digits")
        << QStringLiteral("\uff12\uff10\uff12\uff10-\uff10\uff14") << true << false << 2020 << 4;
    QTest::newRow("Arabic-Indic digits")
        << QStringLiteral("\u0662\u0660\u0661\u0669-\u0661\u0661") << true << false << 2019 << 11;
    // Mathematical bold digits lie beyond the basic plane.
    QTest::newRow("astral digits")
        << QString::fromUcs4(U"\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7CF-\U0001D7CE\U0001D7D7")
        << true << false << 2021 << 9;
    QTest::newRow("ASCII start, other digits after")
        << QStringLiteral("20\uff12\uff10-0\u0664") << true << false << 2020 << 4;
    QTest::newRow("2020-0") << QStringLiteral("2020-0") << false << false << 0 << 0;
    QTest::newRow("2020-0x") << QStringLiteral("2020-0x") << false << false << 0 << 0;
    QTest::newRow("2020/04") << QStringLiteral("2020/04") << false << false << 0 << 0;
    QTest::newRow("2020-4") << QStringLiteral("2020-4") << false << false << 0 << 0;
    QTest::newRow("2020_04") << QStringLiteral("2020_04") << false << false << 0 << 0;
    QTest::newRow("prefix") << QStringLiteral("x2020-04") << false << false << 0 << 0;
    QTest::newRow("202-04") << QStringLiteral("202-04") << false << false << 0 << 0;
    QTest::newRow("2020-04-01") << QStringLiteral("2020-04-01") << true << true << 0 << 0;
    QTest::newRow("2020-04x") << QStringLiteral("2020-04x") << true << true << 0 << 0;
    QTest::newRow("2020-04 (1)") << QStringLiteral("2020-04 (1)") << true << true << 0 << 0;
    QTest::newRow("2024-05-backup") << QStringLiteral("2024-05-backup") << true << true << 0 << 0;
}

void TestExpiredScan::monthFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, isMonth);
    QFETCH(bool, skipped);
    QFETCH(int, year);
    QFETCH(int, month);
    const std::optional<ExpiredScan::Month> found = ExpiredScan::monthFolder(name);
    QCOMPARE(found.has_value(), isMonth && !skipped);
    QCOMPARE(ExpiredScan::looksLikeMonth(name), isMonth);
    if (found) {
        QCOMPARE(found->year, qint64(year));
        QCOMPARE(found->month, qint64(month));
    }
}

void TestExpiredScan::thresholdMonth_data()
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // From 2021-04-20 back to 0001-01-01 are 737899 days.
    const qint64 toFirstDay = QDate(2021, 4, 20).toJulianDay() - QDate(1, 1, 1).toJulianDay();
    const qint64 toLastDay = QDate(2021, 4, 20).toJulianDay() - QDate(9999, 12, 31).toJulianDay();
    QTest::addColumn<qint64>("day");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::newRow("365") << qint64(365) << false << 2020 << 4;
    QTest::newRow("400") << qint64(400) << false << 2020 << 3;
    QTest::newRow("0") << qint64(0) << false << 2021 << 4;
    QTest::newRow("-15") << qint64(-15) << false << 2021 << 5;
    QTest::newRow("first day of the calendar") << toFirstDay << false << 1 << 1;
    QTest::newRow("a day before it") << toFirstDay + 1 << true << 0 << 0;
    QTest::newRow("last day of the calendar") << toLastDay << false << 9999 << 12;
    QTest::newRow("a day after it") << toLastDay - 1 << true << 0 << 0;
    QTest::newRow("1000000") << qint64(1000000) << true << 0 << 0;
    QTest::newRow("clamped high") << max << true << 0 << 0;
    QTest::newRow("clamped low") << min << true << 0 << 0;
}

void TestExpiredScan::thresholdMonth()
{
    QFETCH(qint64, day);
    QFETCH(bool, fails);
    QFETCH(int, year);
    QFETCH(int, month);
    const ExpiredScan scan(fixedClock(fixedNow));
    if (fails) {
        QVERIFY_EXCEPTION_THROWN(scan.thresholdMonth(day), Error);
        return;
    }
    const ExpiredScan::Month threshold = scan.thresholdMonth(day);
    QCOMPARE(threshold.year, qint64(year));
    QCOMPARE(threshold.month, qint64(month));
}

void TestExpiredScan::scan_data()
{
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QByteArray>("flags"); // c, f, p, v: the four categories
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("dirs");

    // 400 days before 2021-04-20 is 2020-03-16: the threshold month is March 2020.
    QTest::newRow("threshold March 2020")
        << qint64(400) << QByteArray("p")
        << QByteArrayList {"FileStorage/Image/2020-02/a.jpg=800d",
                           "FileStorage/Image/2021-02/old.jpg=500d",
                           "FileStorage/Image/2021-03/old.jpg=450d",
                           "FileStorage/Image/2021-03/new.jpg=10d",
                           "FileStorage/Image/2020-03/over.jpg=401d",
                           "FileStorage/Image/2020-03/under.jpg=399d",
                           "FileStorage/Image/2020-03/sub/deep.jpg=900d",
                           "FileStorage/Image/2020-04/old.jpg=500d",
                           "FileStorage/Image/2020-4/old.jpg=900d",
                           "FileStorage/Image/2020_04/old.jpg=900d",
                           "FileStorage/Image/2019-13/",
                           "FileStorage/Image/2020-13/old.jpg=900d",
                           "FileStorage/Image/2020-041/old.jpg=900d",
                           "FileStorage/Image/2020-003/old.jpg=900d",
                           "FileStorage/Image/in-root.jpg=900d",
                           "FileStorage/Image/2019-01=900d",
                           "Image/Image/old.jpg=400d",
                           "Image/Image/new.jpg=399d",
                           "Image/Image/sub/old.jpg=900d",
                           "Attachment/old.dat=900d",
                           "FileStorage/Cache/2019-01/"}
        << QByteArrayList {"FileStorage/Image/2021-03/old.jpg",
                           "FileStorage/Image/2020-03/over.jpg",
                           "FileStorage/Image/2020-003/old.jpg", "Image/Image/old.jpg"}
        << QByteArrayList {"FileStorage/Image/2020-02", "FileStorage/Image/2019-13"};

    QTest::newRow("365 days: both Aprils examined")
        << qint64(365) << QByteArray("v")
        << QByteArrayList {"FileStorage/Video/2020-04/old.mp4=366d",
                           "FileStorage/Video/2020-04/new.mp4=364d",
                           "FileStorage/Video/2021-04/old.mp4=365d",
                           "FileStorage/Video/2021-03/old.mp4=400d",
                           "FileStorage/Video/2020-03/",
                           "Video/a.mp4=365d",
                           "Video/b.mp4=364d"}
        << QByteArrayList {"FileStorage/Video/2020-04/old.mp4", "FileStorage/Video/2021-04/old.mp4",
                           "Video/a.mp4"}
        << QByteArrayList {"FileStorage/Video/2020-03"};

    QTest::newRow("whole days rounded down")
        << qint64(1) << QByteArray("f")
        << QByteArrayList {"Files/23h.doc=23h", "Files/day-less-a-second.doc=86399s",
                           "Files/one-day.doc=1d", "Files/two-days-less.doc=47h"}
        << QByteArrayList {"Files/one-day.doc", "Files/two-days-less.doc"} << QByteArrayList {};
    if (TestSystem::namesAreBytes()) {
        QTest::newRow("name in no encoding")
            << qint64(1) << QByteArray("f")
            << QByteArrayList {"Files/\xff\xfe-not-utf8.doc=2d", "Files/\xff-new.doc=23h"}
            << QByteArrayList {"Files/\xff\xfe-not-utf8.doc"} << QByteArrayList {};
    }

    QTest::newRow("day 0") << qint64(0) << QByteArray("cfpv")
                           << QByteArrayList {"Attachment/now.dat=0s",
                                              "Attachment/future.dat=-1s",
                                              "Files/hour.doc=1h",
                                              "FileStorage/Cache/2021-03/",
                                              "FileStorage/Cache/2021-04/now.dat=0s",
                                              "FileStorage/Cache/2021-04/future.dat=-1s",
                                              "FileStorage/Cache/2022-04/old.dat=5d",
                                              "FileStorage/Cache/2022-03/old.dat=5d"}
                           << QByteArrayList {"Attachment/now.dat", "Files/hour.doc",
                                              "FileStorage/Cache/2021-04/now.dat",
                                              "FileStorage/Cache/2022-04/old.dat"}
                           << QByteArrayList {"FileStorage/Cache/2021-03"};

    // -15 days: the threshold is 2021-05-05, in the future.
    QTest::newRow("negative day")
        << qint64(-15) << QByteArray("c")
        << QByteArrayList {"Attachment/in-5-days.dat=-5d",
                           "Attachment/in-20-days.dat=-20d",
                           "Attachment/old.dat=30d",
                           "FileStorage/Cache/2021-04/",
                           "FileStorage/Cache/2021-05/in-10-days.dat=-10d",
                           "FileStorage/Cache/2021-06/old.dat=900d"}
        << QByteArrayList {"Attachment/in-5-days.dat", "Attachment/old.dat",
                           "FileStorage/Cache/2021-05/in-10-days.dat"}
        << QByteArrayList {"FileStorage/Cache/2021-04"};

    // Every folder below would fail if it were listed.
    QTest::newRow("every flag false")
        << qint64(365) << QByteArray("")
        << QByteArrayList {"Attachment=900d", "Files=900d", "Image=900d", "Video=900d",
                           "FileStorage=900d"}
        << QByteArrayList {} << QByteArrayList {};

    QTest::newRow("missing folders")
        << qint64(365) << QByteArray("cfpv") << QByteArrayList {"Other/old.dat=900d"}
        << QByteArrayList {} << QByteArrayList {};

    if (TestSystem::hasSymbolicLinks()) {
        // Below the account folder no link is followed: a link where an item
        // goes is one, by its own time; a link where a folder would be entered is
        // left alone.
        QTest::newRow("links are items, by their own times")
            << qint64(365) << QByteArray("f")
            << QByteArrayList {"Elsewhere/old.doc=900d",
                               "Elsewhere/new.doc=1d",
                               "Files/old-link.doc>../Elsewhere/new.doc=900d",
                               "Files/new-link.doc>../Elsewhere/old.doc=1d",
                               "Files/dangling.doc>../nowhere=900d",
                               "Files/to-folder>../Elsewhere=900d",
                               "Elsewhere/2019-01/",
                               "FileStorage/File/2019-01>../../Elsewhere/2019-01"}
            << QByteArrayList {"Files/old-link.doc", "Files/dangling.doc", "Files/to-folder"}
            << QByteArrayList {"FileStorage/File/2019-01"};
        QTest::newRow("flat folder a link")
            << qint64(365) << QByteArray("v")
            << QByteArrayList {"Elsewhere/old.mp4=900d", "Video>Elsewhere"} << QByteArrayList {}
            << QByteArrayList {};
        QTest::newRow("parent of a flat folder a link")
            << qint64(365) << QByteArray("p")
            << QByteArrayList {"Elsewhere/Image/old.jpg=900d", "Image>Elsewhere"}
            << QByteArrayList {} << QByteArrayList {};
        QTest::newRow("month-folder root a link")
            << qint64(365) << QByteArray("c")
            << QByteArrayList {"Elsewhere/2019-01/", "Elsewhere/2020-04/old.dat=900d",
                               "FileStorage/Cache>../Elsewhere"}
            << QByteArrayList {} << QByteArrayList {};
        QTest::newRow("threshold-month folder a link, a link inside another")
            << qint64(365) << QByteArray("p")
            << QByteArrayList {"Elsewhere/2020-04/old.jpg=900d",
                               "FileStorage/Image/2020-04>../../Elsewhere/2020-04",
                               "FileStorage/Image/2021-04/in.jpg=900d",
                               "FileStorage/Image/2021-04/link.jpg>../../../Elsewhere/2020-04/"
                               "old.jpg=900d",
                               "FileStorage/Image/2021-04/new-link.jpg>../../../Elsewhere/2020-04/"
                               "old.jpg=1d"}
            << QByteArrayList {"FileStorage/Image/2021-04/in.jpg",
                               "FileStorage/Image/2021-04/link.jpg"}
            << QByteArrayList {};
        QTest::newRow("links in a loop")
            << qint64(365) << QByteArray("c")
            << QByteArrayList {"Attachment>Attachment", "FileStorage/Cache/2020-04>2020-04",
                               "FileStorage/Cache/2019-01>2019-01"}
            << QByteArrayList {} << QByteArrayList {"FileStorage/Cache/2019-01"};
    }
}

void TestExpiredScan::scan()
{
    QFETCH(qint64, day);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, dirs);

    TestSystem::TemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const Account stored = makeAccount(prefix.path());
    const QByteArray account = stored.native;
    QVERIFY(QDir().mkpath(QFile::decodeName(account)));
    build(account, entries, fixedNow);

    ItemList fileList;
    ItemList dirList;
    const ExpiredScan scan(fixedClock(fixedNow));
    scan.get_fileNum(stored.stored, day, flags.contains('c'), flags.contains('f'),
                     flags.contains('p'), flags.contains('v'), fileList, dirList);

    const QByteArrayList foundFiles = relative(fileList, account);
    QCOMPARE(sorted(foundFiles), sorted(files));
    QCOMPARE(sorted(relative(dirList, account)), sorted(dirs));
    for (int i = 1; i < foundFiles.size(); ++i)
        QVERIFY2(walkPosition(foundFiles[i - 1]) <= walkPosition(foundFiles[i]),
                 foundFiles[i].constData());
}

void TestExpiredScan::layouts_data()
{
    using LayoutFixture::Layout;
    QTest::addColumn<int>("layout");
    QTest::addColumn<QByteArray>("flags");
    const std::pair<Layout, const char *> layouts[]
        = {{Layout::Classic39, "3.9"}, {Layout::Current, "4.x"}};
    for (const auto &layout : layouts) {
        for (const char *flags : {"cfpv", "c", "f", "p", "v"}) {
            QTest::addRow("%s, %s", layout.second, flags) << int(layout.first) << QByteArray(flags);
        }
    }
}

// The account of each layout, one category at a time and all together:
// exactly the items its table marks, in the order of the walk.
void TestExpiredScan::layouts()
{
    QFETCH(int, layout);
    QFETCH(QByteArray, flags);
    const auto kind = LayoutFixture::Layout(layout);

    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const Account stored = makeAccount(prefix.path(),
                                       QString::fromUtf8(LayoutFixture::dataFolder(kind) + '/'
                                                         + LayoutFixture::accountName(kind)));
    const std::vector<LayoutFixture::Entry> entries = LayoutFixture::entries(kind, fixedNow);
    const QByteArray made = LayoutFixture::build(stored.native, entries, fixedNow);
    QVERIFY2(made.isEmpty(), made.constData());

    ItemList fileList;
    ItemList dirList;
    const ExpiredScan scan(fixedClock(fixedNow));
    scan.get_fileNum(stored.stored, LayoutFixture::days, flags.contains('c'), flags.contains('f'),
                     flags.contains('p'), flags.contains('v'), fileList, dirList);

    const QByteArrayList foundFiles = relative(fileList, stored.native);
    QCOMPARE(sorted(foundFiles),
             sorted(LayoutFixture::items(entries, LayoutFixture::Fate::File, flags)));
    QCOMPARE(sorted(relative(dirList, stored.native)),
             sorted(LayoutFixture::items(entries, LayoutFixture::Fate::Folder, flags)));
    for (int i = 1; i < foundFiles.size(); ++i)
        QVERIFY2(walkPosition(foundFiles[i - 1]) <= walkPosition(foundFiles[i]),
                 foundFiles[i].constData());
}

void TestExpiredScan::layoutOf_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<bool>("current");
    QTest::newRow("empty") << QByteArrayList {} << false;
    QTest::newRow("classic") << QByteArrayList {"FileStorage/", "Msg/", "config/"} << false;
    QTest::newRow("db_storage") << QByteArrayList {"db_storage/"} << true;
    QTest::newRow("msg") << QByteArrayList {"msg/", "cache/"} << true;
    QTest::newRow("a file named msg") << QByteArrayList {"msg=1d"} << false;
    QTest::newRow("a file named db_storage") << QByteArrayList {"db_storage=1d"} << false;
    if (TestSystem::hasSymbolicLinks()) {
        QTest::newRow("a link named db_storage")
            << QByteArrayList {"real/", "db_storage>real"} << false;
    }
}

// The layout follows what the account folder holds, case and all: the
// classic "Msg" is not the 4.x "msg", even where the file system would open
// one for the other.
void TestExpiredScan::layoutOf()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(bool, current);
    QTemporaryDir account;
    QVERIFY(account.isValid());
    build(QFile::encodeName(account.path()), entries, fixedNow);
    const OpenFolder folder = OpenFolder::account(nativePath(account.path()));
    QCOMPARE(Layouts::of(folder) == Layouts::Layout::Current, current);
    QCOMPARE(Layouts::of(OpenFolder::account(nativePath(account.path() + QStringLiteral("/none")))),
             Layouts::Layout::Classic);
}

void TestExpiredScan::failure_data()
{
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<bool>("needsPermissions");

    QTest::newRow("file where a flat folder belongs")
        << qint64(365) << QByteArray("f") << QByteArrayList {"Files=900d"} << false;
    QTest::newRow("file where a month-folder root belongs")
        << qint64(365) << QByteArray("v") << QByteArrayList {"FileStorage/Video=900d"} << false;
    QTest::newRow("file where a parent folder belongs")
        << qint64(365) << QByteArray("p") << QByteArrayList {"Image=900d"} << false;
    if (TestSystem::hasModeBits()) {
        QTest::newRow("unreadable flat folder")
            << qint64(365) << QByteArray("f") << QByteArrayList {"Files/a.doc=900d", "Files!"}
            << true;
        QTest::newRow("unreadable threshold-month folder")
            << qint64(365) << QByteArray("p")
            << QByteArrayList {"FileStorage/Image/2020-04/a.jpg=900d", "FileStorage/Image/2020-04!"}
            << true;
    }
    QTest::newRow("file where a chat's month-folder root belongs")
        << qint64(365) << QByteArray("p")
        << QByteArrayList {"FileStorage/MsgAttach/0a1b/Image=900d"} << false;
    QTest::newRow("file where the part of a month folder that goes belongs")
        << qint64(365) << QByteArray("p")
        << QByteArrayList {"db_storage/", "msg/attach/0a1b/2019-01/Img=900d"} << false;
    QTest::newRow("file there in the threshold month")
        << qint64(365) << QByteArray("p")
        << QByteArrayList {"db_storage/", "msg/attach/0a1b/2020-04/Img=900d"} << false;
    QTest::newRow("1000000 days, no folders")
        << qint64(1000000) << QByteArray("v") << QByteArrayList {} << false;
}

void TestExpiredScan::failure()
{
    QFETCH(qint64, day);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArrayList, entries);
    QFETCH(bool, needsPermissions);

    TestSystem::TemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QByteArray account = QFile::encodeName(prefix.path());
    QByteArrayList built;
    QByteArrayList locked;
    for (const QByteArray &entry : entries)
        (entry.endsWith('!') ? locked : built) << entry;
    build(account, built, fixedNow);
    const auto lockedPath = [&account](const QByteArray &folder) {
        return QFile::decodeName(account + '/' + folder.chopped(1));
    };
    for (const QByteArray &folder : qAsConst(locked))
        QVERIFY(QFile::setPermissions(lockedPath(folder), {}));
    // Modes do not stop root: then the scan runs as "nobody", who may pass
    // through the account folder but not into the locked ones.
    const bool asNobody = needsPermissions && TestSystem::isRoot();
    if (asNobody) {
        QVERIFY(QFile::setPermissions(QFile::decodeName(account),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    }

    ItemList fileList;
    ItemList dirList;
    const ExpiredScan scan(fixedClock(fixedNow));
    std::string message;
    if (asNobody && !TestSystem::setEffectiveUser(65534))
        QSKIP("cannot take the user id of nobody");
    try {
        scan.get_fileNum(prefix.path(), day, flags.contains('c'), flags.contains('f'),
                         flags.contains('p'), flags.contains('v'), fileList, dirList);
    } catch (const Error &error) {
        message = error.what();
    }
    // Back to root before any check can return early.
    if (asNobody)
        QVERIFY(TestSystem::setEffectiveUser(0));
    QVERIFY2(!message.empty(), "the scan did not fail");
    if (needsPermissions)
        QVERIFY2(message.find(std::strerror(EACCES)) != std::string::npos, message.c_str());
    for (const QByteArray &folder : qAsConst(locked))
        QFile::setPermissions(lockedPath(folder),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
}

// The file ages use one reading of the clock; each category's threshold a
// reading of its own, taken after its flat folder.
void TestExpiredScan::freshClockPerCategory()
{
    TestSystem::TemporaryDir account;
    QVERIFY(account.isValid());
    const qint64 lastSecondOfApril
        = QDateTime(QDate(2021, 4, 30), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    const QByteArray root = QFile::encodeName(account.path());
    build(root, {"Files/a.doc=0s", "FileStorage/File/2021-04/b.doc=0s"}, lastSecondOfApril);

    int readings = 0;
    const ExpiredScan scan([&] {
        ++readings;
        return Moment {readings == 1 ? lastSecondOfApril : lastSecondOfApril + 2, 0};
    });
    ItemList fileList;
    ItemList dirList;
    scan.get_fileNum(account.path(), 0, false, true, false, false, fileList, dirList);
    QCOMPARE(readings, 2);
    // April is the current month for the ages but already past for the threshold.
    QCOMPARE(relative(fileList, root), QByteArrayList {"Files/a.doc"});
    QCOMPARE(relative(dirList, root), QByteArrayList {"FileStorage/File/2021-04"});
}

void TestExpiredScan::wallClockAcrossDaylightSaving_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<bool>("oneDayOld");
    const QTimeZone berlin("Europe/Berlin");
    // 24.5 hours of wall clock but 23.5 real ones across the spring change.
    QTest::newRow("spring forward") << QDateTime(QDate(2021, 3, 28), QTime(12, 30), berlin)
                                    << QDateTime(QDate(2021, 3, 27), QTime(12, 0), berlin) << true;
    // 23.5 hours of wall clock but 24.5 real ones across the autumn change.
    QTest::newRow("fall back") << QDateTime(QDate(2021, 10, 31), QTime(11, 30), berlin)
                               << QDateTime(QDate(2021, 10, 30), QTime(12, 0), berlin) << false;
}

void TestExpiredScan::wallClockAcrossDaylightSaving()
{
    if (!TestSystem::tzHasZoneRules())
        QSKIP("this C library reads no daylight-saving rules from TZ");
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, modified);
    QFETCH(bool, oneDayOld);

    TestSystem::TemporaryDir account;
    QVERIFY(account.isValid());
    const QByteArray root = QFile::encodeName(account.path());
    build(root, {"Files/a.doc=0s"}, modified.toSecsSinceEpoch());

    qputenv("TZ", "Europe/Berlin");
    tzset();
    ItemList fileList;
    ItemList dirList;
    const ExpiredScan scan(fixedClock(now.toSecsSinceEpoch()));
    scan.get_fileNum(account.path(), 1, false, true, false, false, fileList, dirList);
    qputenv("TZ", "UTC");
    tzset();
    QCOMPARE(fileList.size(), oneDayOld ? std::size_t(1) : std::size_t(0));
}

namespace {

// The age rule worked out afresh for every file, as the C library's local
// time gives it: whole days of wall-clock difference, rounded down.
bool expiredByLocalDays(qint64 now, qint64 then, long thenNanoseconds, qint64 days)
{
    const auto wall = TestSystem::localWallSeconds;
    qint64 seconds = wall(now) - wall(then) - (thenNanoseconds > 0 ? 1 : 0);
    const qint64 wholeDays = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    return wholeDays >= days;
}

} // namespace

void TestExpiredScan::ageLimitAsLocalDays_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<qint64>("days");
    const auto at = [](int y, int m, int d, int h, int min, const char *zone) {
        return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone(zone));
    };
    QTest::newRow("UTC") << QByteArray("UTC") << at(2021, 4, 20, 12, 0, "UTC") << qint64(365);
    QTest::newRow("UTC, day 0") << QByteArray("UTC") << at(2021, 4, 20, 12, 0, "UTC") << qint64(0);
    if (TestSystem::tzHasZoneRules()) {
        QTest::newRow("Berlin, a day across spring")
            << QByteArray("Europe/Berlin") << at(2021, 3, 28, 12, 30, "Europe/Berlin") << qint64(1);
        QTest::newRow("Berlin, boundary on the spring change")
            << QByteArray("Europe/Berlin") << at(2021, 4, 10, 2, 30, "Europe/Berlin") << qint64(13);
        QTest::newRow("Berlin, a day across autumn")
            << QByteArray("Europe/Berlin") << at(2021, 10, 31, 11, 30, "Europe/Berlin")
            << qint64(1);
        QTest::newRow("Berlin, boundary in the repeated hour")
            << QByteArray("Europe/Berlin") << at(2021, 11, 5, 2, 30, "Europe/Berlin") << qint64(5);
        QTest::newRow("Berlin, a year") << QByteArray("Europe/Berlin")
                                        << at(2021, 3, 28, 2, 30, "Europe/Berlin") << qint64(365);
        QTest::newRow("Berlin, limit in the future")
            << QByteArray("Europe/Berlin") << at(2021, 3, 20, 12, 0, "Europe/Berlin") << qint64(-8);
        // Half an hour of daylight saving.
        QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe")
                                   << at(2021, 4, 5, 1, 45, "Australia/Lord_Howe") << qint64(1);
        // Changes at midnight, so a local day goes missing.
        QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo")
                                   << at(2018, 11, 5, 0, 30, "America/Sao_Paulo") << qint64(1);
        // 30 December 2011 never happened there: the zone crossed the date line.
        QTest::newRow("Apia") << QByteArray("Pacific/Apia") << at(2012, 1, 2, 12, 0, "Pacific/Apia")
                              << qint64(3);
    }
}

// The raw-time comparison must give the answers of the per-file rule, near
// the boundary and far from it, across daylight-saving changes.
void TestExpiredScan::ageLimitAsLocalDays()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(qint64, days);
    qputenv("TZ", zone);
    tzset();
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    const AgeLimit limit(toWallClock({nowSeconds, 0}), days);
    const qint64 boundary = nowSeconds - days * 86400;

    // Every 7 minutes over 20 days either side, every second within two
    // hours of each change of answer, and each time with nanoseconds too.
    QString mismatch;
    bool previous = true;
    auto check = [&](qint64 t, long nanoseconds) {
        const bool expected = expiredByLocalDays(nowSeconds, t, nanoseconds, days);
        if (limit.expired({t, nanoseconds}) != expected && mismatch.isEmpty())
            mismatch = QStringLiteral("%1 + %2 ns").arg(t).arg(nanoseconds);
        return expected;
    };
    std::vector<qint64> changes;
    for (qint64 t = boundary - 20 * 86400; t <= boundary + 20 * 86400; t += 7 * 60) {
        const bool expected = check(t, 0);
        check(t, 999999999);
        if (expected != previous)
            changes.push_back(t);
        previous = expected;
    }
    for (const qint64 change : changes) {
        for (qint64 t = change - 7200; t <= change + 7200; ++t) {
            check(t, 0);
            check(t, 1);
        }
    }
    qputenv("TZ", "UTC");
    tzset();
    QVERIFY(!changes.empty());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QTEST_GUILESS_MAIN(TestExpiredScan)
#include "tst_expiredscan.moc"
