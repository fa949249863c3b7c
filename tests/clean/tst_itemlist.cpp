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

QTEST_GUILESS_MAIN(TestItemList)
#include "tst_itemlist.moc"
