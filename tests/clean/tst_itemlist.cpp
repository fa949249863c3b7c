#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QtTest>

#include "itemlist.h"

// The compact list of one account's items must give back exactly what went
// in, in order, however its names fall across its storage blocks and however
// its folders come and go.
class TestItemList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void sizes_data();
    void sizes();
};

using Entries = std::vector<std::pair<std::string, std::string>>; // folder, name
Q_DECLARE_METATYPE(Entries)

void TestItemList::roundTrip_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::newRow("empty") << Entries {};
    QTest::newRow("in the account folder itself") << Entries {{"", "a.jpg"}};
    QTest::newRow("one folder") << Entries {{"Files", "a.doc"}, {"Files", "b.doc"}};

    // Long names over many blocks, folders in stretches, one met again after
    // others (as the flat folder and month folders of several categories).
    Entries many;
    const char *folders[] = {"Attachment", "FileStorage/Cache/2020-04", "Files", "Attachment"};
    for (int stretch = 0; stretch < 4; ++stretch) {
        for (int i = 0; i < 700; ++i) {
            const std::string name = std::to_string(stretch * 1000 + i) + "_"
                + std::string(std::size_t(100 + (i * 37) % 156), char('a' + i % 26));
            many.emplace_back(folders[stretch], name);
        }
    }
    QTest::newRow("stretches of folders over many blocks") << many;

    // Names that just fill a block and one as long as a name can be.
    Entries full;
    for (int i = 0; i < 600; ++i)
        full.emplace_back("FileStorage/Image", std::string(i % 2 ? 255 : 1, char('A' + i % 26)));
    QTest::newRow("names of 1 and 255 bytes") << full;
}

void TestItemList::roundTrip()
{
    const char separator = QDir::separator().toLatin1();
    QFETCH(Entries, entries);
    ItemList list("/data/wxid_a");
    for (const auto &[folder, name] : entries)
        list.add(folder, name);
    // Moved, as the scan hands its lists to a worker.
    const ItemList moved = std::move(list);
    QCOMPARE(moved.size(), entries.size());
    QCOMPARE(moved.empty(), entries.empty());

    std::size_t i = 0;
    for (const Item &item : moved) {
        QVERIFY2(i < entries.size(), "more items than were added");
        QCOMPARE(std::string(item.account), std::string("/data/wxid_a"));
        QCOMPARE(std::string(item.folder), entries[i].first);
        QCOMPARE(std::string(item.name), entries[i].second);
        // Below the account, the platform's separator.
        std::string below
            = (entries[i].first.empty() ? "" : entries[i].first + "/") + entries[i].second;
        std::replace(below.begin(), below.end(), '/', separator);
        const std::string expected = "/data/wxid_a" + std::string(1, separator) + below;
        QCOMPARE(item.path(), expected);
        ++i;
    }
    QCOMPARE(i, entries.size());
}

// The sizes the scan read come back with their items, -1 where none was
// given or where one does not fit the list's storage, however many items
// came before the first size and across how many of its blocks.
void TestItemList::sizes_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::newRow("none known") << QList<qint64> {-1, -1, -1};
    QTest::newRow("all known") << QList<qint64> {0, 1, 4096};
    QTest::newRow("known after unknown") << QList<qint64> {-1, -1, 7, -1, 8};
    QTest::newRow("4 GB and more not kept")
        << QList<qint64> {qint64(0xfffffffe), qint64(0xffffffff), qint64(1) << 40, 5};
    QList<qint64> many;
    for (int i = 0; i < 10000; ++i)
        many << (i < 5000 ? -1 : (i % 3 == 0 ? -1 : qint64(i) * 1000));
    QTest::newRow("over several blocks, the first size late") << many;
}

void TestItemList::sizes()
{
    QFETCH(QList<qint64>, sizes);
    ItemList list("/data/wxid_a");
    for (int i = 0; i < sizes.size(); ++i)
        list.add("Files", std::to_string(i), sizes[i]);
    const ItemList moved = std::move(list);
    int i = 0;
    for (const Item &item : moved) {
        const qint64 kept = sizes[i] < qint64(0xffffffff) ? sizes[i] : -1;
        QCOMPARE(std::string(item.name), std::to_string(i));
        QCOMPARE(item.size, kept);
        ++i;
    }
    QCOMPARE(i, sizes.size());
}

QTEST_GUILESS_MAIN(TestItemList)
#include "tst_itemlist.moc"
