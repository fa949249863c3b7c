// Putting an item back from the Windows Recycle Bin, decided over a fake
// shell: what it moves, what it leaves, and the two formats of "$I…" files.

#include <map>
#include <vector>

#include <QTest>

#include "error.h"
#include "recycledrestore.h"

namespace {

const std::string binFolder = "C:\\$Recycle.Bin\\S-1-5-21-1000";
const std::string original = "C:\\Users\\u\\Documents\\WeChat Files\\wxid_a\\Video\\老.mp4";

// An "$I…" file naming `path`, in `format` 1 or 2, deleted at `deleted`
// (a FILETIME's low byte).
std::string infoFile(int format, const QString &path, char deleted = 0)
{
    std::string bytes(24, '\0');
    bytes[0] = char(format);
    bytes[8] = 5; // the size, which the undo does not read
    bytes[16] = deleted;
    const std::u16string units = path.toStdU16String() + u'\0';
    if (format == 2) {
        const std::size_t n = units.size();
        for (int i = 0; i < 4; ++i)
            bytes += char((n >> (8 * i)) & 0xff);
    }
    for (char16_t unit : units) {
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    if (format == 1)
        bytes.resize(24 + 2 * 260, '\0');
    return bytes;
}

class FakeShell : public RecycledShell
{
public:
    std::map<std::string, std::string> files; // a folder holds "<folder>", a link "<link>"
    std::string renameTo; // a name taken at the last moment gives this one
    bool refuse = false; // as Wine does: IFileOperation is not implemented

    bool exists(const std::string &path) override { return files.count(path) > 0; }
    bool isLink(const std::string &path) override { return files.at(path) == "<link>"; }
    void makeFolder(const std::string &path) override { files[path] = "<folder>"; }
    std::optional<std::string> readFile(const std::string &path) override
    {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::string moveInto(const std::string &from, const std::string &folder,
                         const std::string &name) override
    {
        if (refuse)
            throw Error(std::string("cannot create a file operation: 0x80004001"));
        if (files.count(folder) == 0)
            throw Error("cannot name " + folder + " in the shell");
        const std::string got = renameTo.empty() ? name : renameTo;
        files[folder + "\\" + got] = files.at(from);
        files.erase(from);
        return got;
    }
    void remove(const std::string &path) override { files.erase(path); }
    std::vector<std::string> binItems(const std::string &) override
    {
        std::vector<std::string> items;
        for (const auto &file : files) {
            if (file.first.rfind(binFolder + "\\$R", 0) == 0)
                items.push_back(file.first);
        }
        return items;
    }
};

} // namespace

class TestRecycledRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void putBack_data();
    void putBack();
    void deepItem_data();
    void deepItem();
    void noted_data();
    void noted();
};

void TestRecycledRestore::putBack_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("movedOut"); // the item has left the bin
    QTest::addColumn<bool>("infoLeft");

    using O = TrashRestore::Outcome;
    QTest::newRow("put back") << QString() << int(O::PutBack) << true << false;
    QTest::newRow("info of Windows Vista to 8")
        << QStringLiteral("format 1") << int(O::PutBack) << true << false;
    QTest::newRow("names differ in case only")
        << QStringLiteral("case") << int(O::PutBack) << true << false;
    QTest::newRow("place taken") << QStringLiteral("taken") << int(O::PlaceTaken) << false << true;
    QTest::newRow("emptied") << QStringLiteral("emptied") << int(O::NotInTrash) << false << false;
    QTest::newRow("info gone") << QStringLiteral("no info") << int(O::NotInTrash) << false << false;
    QTest::newRow("bin name given to another item")
        << QStringLiteral("other") << int(O::NotInTrash) << false << true;
    QTest::newRow("damaged info") << QStringLiteral("damaged") << int(O::NotInTrash) << false
                                  << true;
    QTest::newRow("name taken at the last moment")
        << QStringLiteral("race") << int(O::Failed) << true << false;
    QTest::newRow("shell refuses, as under Wine")
        << QStringLiteral("refuse") << int(O::Failed) << false << true;
    QTest::newRow("its folder removed meanwhile")
        << QStringLiteral("no folder") << int(O::PutBack) << true << false;
    QTest::newRow("a link on the way") << QStringLiteral("link") << int(O::Failed) << false << true;
    QTest::newRow("account folder gone")
        << QStringLiteral("no account") << int(O::Failed) << false << true;
    QTest::newRow("not an item of the bin")
        << QStringLiteral("not bin") << int(O::Failed) << false << true;
}

void TestRecycledRestore::putBack()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    QFETCH(bool, movedOut);
    QFETCH(bool, infoLeft);

    auto shell = std::make_unique<FakeShell>();
    FakeShell &fake = *shell;
    const std::string item = binFolder + "\\$RAB12CD.mp4";
    const std::string info = binFolder + "\\$IAB12CD.mp4";
    fake.files[item] = "video";
    const std::string account = "C:\\Users\\u\\Documents\\WeChat Files\\wxid_a";
    if (change != QLatin1String("no account"))
        fake.files[account] = "<folder>";
    if (change != QLatin1String("no folder") && change != QLatin1String("no account"))
        fake.files[account + "\\Video"] = change == QLatin1String("link") ? "<link>" : "<folder>";
    QString recorded = QString::fromStdString(original);
    if (change == QLatin1String("case"))
        recorded = recorded.toUpper();
    if (change == QLatin1String("other"))
        recorded = QStringLiteral("C:\\elsewhere\\other.mp4");
    fake.files[info] = infoFile(change == QLatin1String("format 1") ? 1 : 2, recorded);
    if (change == QLatin1String("damaged"))
        fake.files[info] = fake.files[info].substr(0, 30);
    if (change == QLatin1String("taken"))
        fake.files[original] = "new";
    if (change == QLatin1String("emptied"))
        fake.files.clear();
    if (change == QLatin1String("no info"))
        fake.files.erase(info);
    if (change == QLatin1String("race"))
        fake.renameTo = "老 (2).mp4";
    fake.refuse = change == QLatin1String("refuse");
    CleanRecord::Entry entry {false, account, original, item};
    if (change == QLatin1String("not bin"))
        entry.location = "C:\\Users\\u\\old.mp4";
    const std::map<std::string, std::string> before = fake.files;

    RecycledTrashRestore back(std::move(shell));
    std::string why;
    QCOMPARE(int(back.putBack(entry, why)), outcome);
    QCOMPARE(why.empty(), outcome != int(TrashRestore::Outcome::Failed));
    QCOMPARE(fake.files.count(item) == 0, movedOut || !before.count(item));
    QCOMPARE(fake.files.count(info) > 0, infoLeft);
    if (outcome == int(TrashRestore::Outcome::PutBack))
        QCOMPARE(fake.files.at(original), std::string("video"));
    if (change == QLatin1String("taken"))
        QCOMPARE(fake.files.at(original), std::string("new"));
    if (change == QLatin1String("race"))
        QVERIFY(fake.files.count(original.substr(0, original.rfind('\\')) + "\\老 (2).mp4"));
    if (change == QLatin1String("no folder"))
        QCOMPARE(fake.files.at(account + "\\Video"), std::string("<folder>"));
}

void TestRecycledRestore::deepItem_data()
{
    QTest::addColumn<QByteArrayList>("present"); // below the account folder; "<link>" after a name
    QTest::addColumn<int>("outcome");
    using O = TrashRestore::Outcome;
    QTest::newRow("in place") << QByteArrayList {"msg", "msg\\attach", "msg\\attach\\c1",
                                                 "msg\\attach\\c1\\2024-03"}
                              << int(O::PutBack);
    QTest::newRow("its month folder removed")
        << QByteArrayList {"msg", "msg\\attach", "msg\\attach\\c1"} << int(O::PutBack);
    QTest::newRow("its chat's folder removed")
        << QByteArrayList {"msg", "msg\\attach"} << int(O::PutBack);
    QTest::newRow("everything below the account removed") << QByteArrayList {} << int(O::PutBack);
    QTest::newRow("its chat's folder a link")
        << QByteArrayList {"msg", "msg\\attach", "msg\\attach\\c1<link>"} << int(O::Failed);
}

// A 4.x picture folder, four folders below its account: whatever is missing
// on the way is made again, from the account folder down and never above it.
void TestRecycledRestore::deepItem()
{
    QFETCH(QByteArrayList, present);
    QFETCH(int, outcome);

    auto shell = std::make_unique<FakeShell>();
    FakeShell &fake = *shell;
    const std::string account = "C:\\Users\\u\\Documents\\xwechat_files\\someone_ba4b";
    const std::string place = account + "\\msg\\attach\\c1\\2024-03\\Img";
    const std::string item = binFolder + "\\$RAB12CD";
    const std::string info = binFolder + "\\$IAB12CD";
    fake.files[item] = "<folder>";
    fake.files[info] = infoFile(2, QString::fromStdString(place));
    fake.files[account] = "<folder>";
    for (QByteArray folder : present) {
        const bool link = folder.endsWith("<link>");
        if (link)
            folder.chop(6);
        fake.files[account + "\\" + folder.toStdString()] = link ? "<link>" : "<folder>";
    }

    RecycledTrashRestore back(std::move(shell));
    std::string why;
    QCOMPARE(int(back.putBack({true, account, place, item}, why)), outcome);
    if (outcome != int(TrashRestore::Outcome::PutBack)) {
        QVERIFY(fake.files.count(item));
        return;
    }
    QCOMPARE(fake.files.at(place), std::string("<folder>"));
    std::vector<std::string> made;
    for (const auto &entry : fake.files) {
        if (entry.first != place && entry.first != account && entry.first.rfind(binFolder, 0) != 0)
            made.push_back(entry.first);
    }
    const std::vector<std::string> onTheWay
        = {account + "\\msg", account + "\\msg\\attach", account + "\\msg\\attach\\c1",
           account + "\\msg\\attach\\c1\\2024-03"};
    QCOMPARE(made, onTheWay);
}

void TestRecycledRestore::noted_data()
{
    QTest::addColumn<QStringList>("bin"); // "$R" names whose "$I" names the place, "~" another's
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("back"); // the "$R" item that goes back

    using O = TrashRestore::Outcome;
    QTest::newRow("never left") << QStringList {QStringLiteral("A")} << true << int(O::InPlace)
                                << QString();
    QTest::newRow("moved, its line never written")
        << QStringList {QStringLiteral("A")} << false << int(O::PutBack) << QStringLiteral("A");
    QTest::newRow("the later of two of its place")
        << QStringList {QStringLiteral("A"), QStringLiteral("B")} << false << int(O::PutBack)
        << QStringLiteral("B");
    QTest::newRow("only another item's in the bin")
        << QStringList {QStringLiteral("~C")} << false << int(O::NotInTrash) << QString();
    QTest::newRow("nowhere") << QStringList {} << false << int(O::NotInTrash) << QString();
}

// A line written before its item moved, with no line after it: the item
// never left, or a kill came between its move and that line; then it is
// found by the bin's own "$I…" files, and nothing else in the bin moves.
void TestRecycledRestore::noted()
{
    QFETCH(QStringList, bin);
    QFETCH(bool, inPlace);
    QFETCH(int, outcome);
    QFETCH(QString, back);

    auto shell = std::make_unique<FakeShell>();
    FakeShell &fake = *shell;
    const std::string account = "C:\\Users\\u\\Documents\\WeChat Files\\wxid_a";
    fake.files[account] = "<folder>";
    fake.files[account + "\\Video"] = "<folder>";
    if (inPlace)
        fake.files[original] = "video";
    char deleted = 1;
    for (QString name : bin) {
        const bool other = name.startsWith(QLatin1Char('~'));
        name.remove(QLatin1Char('~'));
        fake.files[binFolder + "\\$R" + name.toStdString() + ".mp4"]
            = "video " + name.toStdString();
        fake.files[binFolder + "\\$I" + name.toStdString() + ".mp4"] = infoFile(
            2,
            other ? QStringLiteral("C:\\elsewhere\\other.mp4") : QString::fromStdString(original),
            deleted++);
    }
    std::map<std::string, std::string> expected = fake.files;
    if (!back.isEmpty()) {
        expected.erase(binFolder + "\\$R" + back.toStdString() + ".mp4");
        expected.erase(binFolder + "\\$I" + back.toStdString() + ".mp4");
        expected[original] = "video " + back.toStdString();
    }

    RecycledTrashRestore restore(std::move(shell));
    std::string why;
    QCOMPARE(int(restore.putBack(CleanRecord::Entry {false, account, original, {}}, why)), outcome);
    QCOMPARE(why, std::string());
    QCOMPARE(fake.files, expected);
}

QTEST_GUILESS_MAIN(TestRecycledRestore)
#include "tst_recycledrestore.moc"
