// The Windows Recycle Bin's judgement of what the shell reports, fed with the
// shell's inputs as they would come: item positions, transfer flags, result
// codes and whether a recycled item was named; and the two pure rules beside
// it, which result codes mean "in use" and which reparse tags make a link.

#include <QtTest>

#include "reparsetag.h"
#include "shellverdict.h"

Q_DECLARE_METATYPE(ShellVerdict::Why)

namespace {

using Why = ShellVerdict::Why;

constexpr quint32 recycle = 0x80; // TSF_DELETE_RECYCLE_IF_POSSIBLE
constexpr quint32 fullAccess = 0x40; // TSF_USE_FULL_ACCESS
constexpr quint32 noSecurity = 0x08; // TSF_NO_SECURITY
constexpr qint32 sOk = 0;
constexpr qint32 eAbort = qint32(0x80004004);
constexpr qint32 sharingViolation = qint32(0x80070020);
constexpr qint32 userCancelled = qint32(0x80270000); // COPYENGINE_E_USER_CANCELLED
constexpr qint32 skipped = 0x00270005; // a success code that moves nothing

// One report of the shell and the answer expected of the verdict:
// "pre <index> <flags>" answers true to go ahead; "post <index> <result>
// <recycled>" answers true to go on.  Index -1 is an item never queued.
struct Event
{
    bool pre = true;
    qint64 index = 0;
    quint32 flags = 0;
    qint32 result = 0;
    bool recycled = false;
    bool answer = false;
};

Event pre(qint64 index, quint32 flags, bool answer)
{
    return {true, index, flags, 0, false, answer};
}

Event post(qint64 index, qint32 result, bool recycled, bool answer)
{
    return {false, index, 0, result, recycled, answer};
}

} // namespace

Q_DECLARE_METATYPE(QVector<Event>)

class TestShellVerdict : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batch_data();
    void batch();
    void inUse_data();
    void inUse();
    void reparseTag_data();
    void reparseTag();
    void looked_data();
    void looked();
};

// `states` has one letter per item: M moved, F the failed one, S stayed.
void TestShellVerdict::batch_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QVector<Event>>("events");
    QTest::addColumn<qint32>("performed");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<QString>("states");
    QTest::addColumn<Why>("why");
    QTest::addColumn<qint32>("code");

    QTest::newRow("every item recycled") << 3 << QVector<Event> {pre(0, recycle, true),
                                                                 post(0, sOk, true, true),
                                                                 pre(1, recycle | fullAccess, true),
                                                                 post(1, sOk, true, true),
                                                                 pre(2, recycle, true),
                                                                 post(2, sOk, true, true)}
                                         << sOk << false << "MMM" << Why::NoReport << 0;
    QTest::newRow("empty batch") << 0 << QVector<Event> {} << sOk << false << "" << Why::NoReport
                                 << 0;

    // Without the recycle flag the shell is about to delete for good.
    QTest::newRow("deletion for good refused mid-batch")
        << 3
        << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true), pre(1, 0, false),
                           post(1, eAbort, false, false)}
        << eAbort << true << "MFS" << Why::WouldDelete << 0;
    QTest::newRow("other flags without the recycle flag")
        << 2 << QVector<Event> {pre(0, fullAccess | noSecurity, false)} << eAbort << true << "FS"
        << Why::WouldDelete << 0;
    QTest::newRow("refused in turn, nothing after goes ahead")
        << 3 << QVector<Event> {pre(0, 0, false), pre(1, recycle, false), post(1, sOk, true, false)}
        << eAbort << true << "FSS" << Why::WouldDelete << 0;

    // Each item by its own result.
    QTest::newRow("item's own failure")
        << 3 << QVector<Event> {pre(0, recycle, true), post(0, sharingViolation, false, false)}
        << sOk << false << "FSS" << Why::ItemFailed << sharingViolation;
    QTest::newRow("failure even with a recycled item named")
        << 1 << QVector<Event> {pre(0, recycle, true), post(0, sharingViolation, true, false)}
        << sOk << false << "F" << Why::ItemFailed << sharingViolation;
    QTest::newRow("done without a recycled item")
        << 2 << QVector<Event> {pre(0, recycle, true), post(0, sOk, false, false)} << sOk << false
        << "FS" << Why::NotRecycled << sOk;
    QTest::newRow("skipped, a success code")
        << 2
        << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true), pre(1, recycle, true),
                           post(1, skipped, false, false)}
        << sOk << false << "MF" << Why::NotRecycled << skipped;
    QTest::newRow("recycled without being announced")
        << 1 << QVector<Event> {post(0, sOk, true, true)} << sOk << false << "M" << Why::NoReport
        << 0;

    // The operation ends before some items.
    QTest::newRow("cancelled leaves the rest untouched")
        << 4 << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true)} << userCancelled
        << true << "MFSS" << Why::Cancelled << userCancelled;
    QTest::newRow("aborted with a success result")
        << 2 << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true)} << sOk << true
        << "MF" << Why::Cancelled << 0;
    QTest::newRow("failed operation without a word")
        << 2 << QVector<Event> {} << sharingViolation << false << "FS" << Why::Cancelled
        << sharingViolation;
    QTest::newRow("no word about the last item")
        << 2 << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true)} << sOk << false
        << "MF" << Why::NoReport << 0;
    QTest::newRow("every item confirmed though the operation says aborted")
        << 2
        << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true), pre(1, recycle, true),
                           post(1, sOk, true, true)}
        << eAbort << true << "MM" << Why::NoReport << 0;

    // Items out of turn.
    QTest::newRow("later item first") << 3 << QVector<Event> {pre(1, recycle, false)} << eAbort
                                      << true << "FSS" << Why::Unexpected << 0;
    QTest::newRow("an item never queued, such as a part of a folder")
        << 2 << QVector<Event> {pre(0, recycle, true), pre(-1, recycle, false)} << eAbort << true
        << "FS" << Why::Unexpected << 0;
    QTest::newRow("item skipped without a word")
        << 3
        << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true), pre(2, recycle, false)}
        << eAbort << true << "MFS" << Why::Unexpected << 0;
    QTest::newRow("reported twice")
        << 2
        << QVector<Event> {pre(0, recycle, true), post(0, sOk, true, true),
                           post(0, sOk, true, false)}
        << sOk << false << "MF" << Why::Unexpected << 0;
}

void TestShellVerdict::batch()
{
    QFETCH(int, items);
    QFETCH(QVector<Event>, events);
    QFETCH(qint32, performed);
    QFETCH(bool, aborted);
    QFETCH(QString, states);
    QFETCH(Why, why);
    QFETCH(qint32, code);

    ShellVerdict verdict {std::size_t(items)};
    for (int i = 0; i < events.size(); ++i) {
        const Event &event = events.at(i);
        const bool answer = event.pre
            ? verdict.preDelete(std::ptrdiff_t(event.index), event.flags)
            : verdict.postDelete(std::ptrdiff_t(event.index), event.result, event.recycled);
        QVERIFY2(answer == event.answer, qPrintable(QStringLiteral("event %1").arg(i)));
    }
    verdict.finish(performed, aborted);

    QString seen;
    for (int i = 0; i < items; ++i) {
        switch (verdict.state(std::size_t(i))) {
        case ShellVerdict::State::Waiting:
            seen += QLatin1Char('W');
            break;
        case ShellVerdict::State::Moved:
            seen += QLatin1Char('M');
            break;
        case ShellVerdict::State::Failed:
            seen += QLatin1Char('F');
            break;
        case ShellVerdict::State::Stayed:
            seen += QLatin1Char('S');
            break;
        }
    }
    QCOMPARE(seen, states);
    QCOMPARE(verdict.moved(), std::size_t(states.count(QLatin1Char('M'))));

    const int failed = states.indexOf(QLatin1Char('F'));
    QCOMPARE(verdict.failure().has_value(), failed >= 0);
    if (failed >= 0) {
        QCOMPARE(verdict.failure()->index, std::size_t(failed));
        QCOMPARE(verdict.failure()->why, why);
        QCOMPARE(verdict.failure()->code, code);
    }
}

// Only a file another program holds is "in use"; other refusals keep their
// own words.
void TestShellVerdict::inUse_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<bool>("expected");

    QTest::newRow("sharing violation") << sharingViolation << true;
    QTest::newRow("lock violation") << qint32(0x80070021) << true;
    QTest::newRow("mapped into a process") << qint32(0x800704C8) << true;
    QTest::newRow("copy engine: source shared") << qint32(0x80270027) << true;
    QTest::newRow("copy engine: destination shared") << qint32(0x80270028) << false;
    QTest::newRow("access denied") << qint32(0x80070005) << false;
    QTest::newRow("bare Win32 sharing violation") << qint32(32) << false;
    QTest::newRow("success") << sOk << false;
}

void TestShellVerdict::inUse()
{
    QFETCH(qint32, code);
    QFETCH(bool, expected);
    QCOMPARE(ShellVerdict::inUse(code), expected);
}

// Links by their tag alone: cloud files and other reparse points whose data
// is their own are moved like any item.
void TestShellVerdict::reparseTag_data()
{
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<bool>("link");

    QTest::newRow("symbolic link") << quint32(0xA000000C) << true;
    QTest::newRow("junction or mount point") << quint32(0xA0000003) << true;
    QTest::newRow("WSL link") << quint32(0xA000001D) << true;
    QTest::newRow("container link") << quint32(0xA0000027) << true;
    QTest::newRow("tag not readable") << quint32(0) << true;
    QTest::newRow("OneDrive file (cloud)") << quint32(0x9000001A) << false;
    QTest::newRow("OneDrive placeholder (cloud-1)") << quint32(0x9000101A) << false;
    QTest::newRow("OneDrive folder (cloud-F)") << quint32(0x9000F01A) << false;
    QTest::newRow("deduplicated") << quint32(0x80000013) << false;
    QTest::newRow("compressed (WOF)") << quint32(0x80000017) << false;
    QTest::newRow("app execution alias") << quint32(0x8000001B) << false;
}

void TestShellVerdict::reparseTag()
{
    QFETCH(quint32, tag);
    QFETCH(bool, link);
    QCOMPARE(ReparseTag::leadsElsewhere(tag), link);
}

Q_DECLARE_METATYPE(ReparseTag::Kind)

// What a look at an item found, as the two calls reported it: a failure
// other than "not found" refuses the item as a link does, never passes it
// for an ordinary one.
void TestShellVerdict::looked_data()
{
    QTest::addColumn<bool>("attributesRead");
    QTest::addColumn<quint32>("attributes"); // else the error of the attribute read
    QTest::addColumn<int>("tagRead"); // 1 read, 0 failed, -1 not asked
    QTest::addColumn<quint32>("tag"); // else the error of the tag read
    QTest::addColumn<ReparseTag::Kind>("kind");
    QTest::addColumn<quint32>("error");

    using K = ReparseTag::Kind;
    const quint32 file = 0x20; // FILE_ATTRIBUTE_ARCHIVE
    const quint32 reparse = 0x400 | 0x10; // a reparse point that is a folder
    QTest::newRow("ordinary file") << true << file << -1 << 0u << K::Plain << 0u;
    QTest::newRow("not found") << false << 2u << -1 << 0u << K::Absent << 0u;
    QTest::newRow("its folder not found") << false << 3u << -1 << 0u << K::Absent << 0u;
    QTest::newRow("access denied") << false << 5u << -1 << 0u << K::Unreadable << 5u;
    QTest::newRow("sharing violation") << false << 32u << -1 << 0u << K::Unreadable << 32u;
    QTest::newRow("a name the system refuses")
        << false << 123u << -1 << 0u << K::Unreadable << 123u;
    QTest::newRow("network path gone") << false << 53u << -1 << 0u << K::Unreadable << 53u;
    QTest::newRow("junction") << true << reparse << 1 << 0xA0000003u << K::Link << 0u;
    QTest::newRow("symbolic link") << true << reparse << 1 << 0xA000000Cu << K::Link << 0u;
    QTest::newRow("OneDrive folder") << true << reparse << 1 << 0x9000F01Au << K::Plain << 0u;
    QTest::newRow("reparse point, tag read denied")
        << true << reparse << 0 << 5u << K::Unreadable << 5u;
    QTest::newRow("reparse point, gone before its tag was read")
        << true << reparse << 0 << 2u << K::Absent << 0u;
    QTest::newRow("reparse point, tag 0") << true << reparse << 1 << 0u << K::Link << 0u;
    QTest::newRow("no longer a reparse point at the second look")
        << true << file << 1 << 0u << K::Plain << 0u;
}

void TestShellVerdict::looked()
{
    QFETCH(bool, attributesRead);
    QFETCH(quint32, attributes);
    QFETCH(int, tagRead);
    QFETCH(quint32, tag);
    QFETCH(ReparseTag::Kind, kind);
    QFETCH(quint32, error);
    ReparseTag::Look look;
    look.attributesRead = attributesRead;
    (attributesRead ? look.attributes : look.attributesError) = attributes;
    if (tagRead >= 0) {
        look.tagRead = tagRead == 1;
        (look.tagRead ? look.tag : look.tagError) = tag;
    }
    std::uint32_t reported = 99;
    QCOMPARE(ReparseTag::judge(look, reported), kind);
    QCOMPARE(quint32(reported), error);
}

QTEST_GUILESS_MAIN(TestShellVerdict)
#include "tst_shellverdict.moc"
