// The Recycle Bin on a freedesktop.org desktop, checked through programs that
// are not ours: every item must be listed by trash-list and come back to its
// own path, byte for byte, through trash-restore.

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "error.h"
#include "fixturetree.h"
#include "recyclebin.h"
#include "trashcli.h"

using namespace FixtureTree;

// Failed comparisons of our fixtures' values show what they were.
namespace QTest {
template<>
char *toString(const std::string &text)
{
    return qstrdup(text.c_str());
}
template<>
char *toString(const std::set<std::string> &names)
{
    std::string joined;
    for (const std::string &name : names)
        joined += "'" + name + "' ";
    return qstrdup(joined.c_str());
}
} // namespace QTest

namespace {

// Set in main() when this process could get mounts of its own.
bool privateMounts = false;

const long long someTime = 1262304000; // 2010-01-01

std::string uidText()
{
    return std::to_string(geteuid());
}

// A fresh home with its trash, for one case.
struct Fixture
{
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string home = root + "/home";
    std::string trash = home + "/.local/share/Trash";
    std::string data = root + "/data";

    Fixture()
    {
        mkdir(home.c_str(), 0700);
        mkdir(data.c_str(), 0755);
        qputenv("HOME", QByteArray::fromStdString(home));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home + "/.local/share"));
    }
};

// A tmpfs (or bind) mount that goes away with the case.
class Mount
{
public:
    Mount(const std::string &at, const char *type, const std::string &source = "none",
          unsigned long flags = 0)
        : m_at(at)
    {
        mkdir(at.c_str(), 0755);
        if (mount(source.c_str(), at.c_str(), type, flags, nullptr) != 0)
            m_error = "cannot mount on " + at + ": " + std::strerror(errno);
    }
    ~Mount()
    {
        if (m_error.empty())
            umount2(m_at.c_str(), MNT_DETACH);
    }
    const std::string &error() const { return m_error; }

private:
    std::string m_at;
    std::string m_error;
};

std::string moveAll(const std::vector<std::string> &paths)
{
    RecycleBin bin;
    try {
        for (const std::string &path : paths)
            bin.moveToTrash(path);
    } catch (const Error &e) {
        return e.what();
    }
    return {};
}

std::string difference(const std::map<std::string, std::string> &before,
                       const std::map<std::string, std::string> &after)
{
    for (const auto &entry : before) {
        const auto found = after.find(entry.first);
        if (found == after.end())
            return "missing: '" + entry.first + "'";
        if (found->second != entry.second)
            return "changed: '" + entry.first + "': " + entry.second + " -> " + found->second;
    }
    for (const auto &entry : after) {
        if (!before.count(entry.first))
            return "new: '" + entry.first + "'";
    }
    return {};
}

// A month folder as the chat client keeps them, with times on everything.
std::string makeMonthFolder(const std::string &path)
{
    for (const std::string &error :
         {makeFolder(path), writeFile(path + "/a.jpg", "picture a"),
          writeFile(path + "/.hidden", "dot file"), makeFolder(path + "/sub"),
          writeFile(path + "/sub/b.dat", std::string("\0binary\xff", 8)),
          makeFolder(path + "/sub/empty", 0700), setTime(path + "/a.jpg", someTime),
          setTime(path + "/sub/b.dat", someTime + 1), setTime(path + "/sub/empty", someTime + 2),
          setTime(path + "/sub", someTime + 3), setTime(path, someTime + 4)}) {
        if (!error.empty())
            return error;
    }
    return {};
}

bool isUtf8(const std::string &text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

class TestRecycleBin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void awkwardNames_data();
    void awkwardNames();
    void sameNameFromManyFolders();
    void folders_data();
    void folders();
    void links_data();
    void links();
    void items_data();
    void items();
    void killedDuringMove_data();
    void killedDuringMove();
    void withoutRenameNoReplace_data();
    void withoutRenameNoReplace();
    void existingEntriesKept_data();
    void existingEntriesKept();
    void trashCreated_data();
    void trashCreated();
    void trashRemovedDuringRun();
    void refused_data();
    void refused();
    void topDirectoryTrash_data();
    void topDirectoryTrash();
    void unusableTopDirectoryTrash_data();
    void unusableTopDirectoryTrash();
    void crossDeviceMoveRefused();
    void unwritableInfoFolder();
};

void TestRecycleBin::initTestCase()
{
    for (const char *tool : {"trash-list", "trash-restore", "python3"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (tools/install-deps --test)")
                                .arg(QLatin1String(tool))));
    }
}

void TestRecycleBin::awkwardNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("IMG_0001.jpg");
    QTest::newRow("space") << QByteArray("my photo 1.jpg");
    QTest::newRow("percent") << QByteArray("100%41.txt");
    QTest::newRow("URI characters") << QByteArray("a#b?c=d&e;f+g$h,i:j@k[l].txt");
    QTest::newRow("newline") << QByteArray("two\nlines.txt");
    QTest::newRow("tab, quotes, backslash") << QByteArray("a\tb\"c\\d'e`.txt");
    QTest::newRow("dot file") << QByteArray(".hidden");
    QTest::newRow("Chinese") << QByteArray("微信图片_20230501.jpg");
    QTest::newRow("not UTF-8") << QByteArray("photo\xff\xfe\x80.jpg");
    QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".jpg";
    QTest::newRow("255 bytes of UTF-8") << QByteArray("照").repeated(85);
    QTest::newRow("info suffix") << QByteArray("x.trashinfo");
}

void TestRecycleBin::awkwardNames()
{
    QFETCH(QByteArray, name);
    Fixture f;
    const std::string item = f.data + "/" + name.toStdString();
    QCOMPARE(writeFile(item, "content of " + name.toStdString()), std::string());
    QCOMPARE(setTime(item, someTime), std::string());
    const auto before = snapshot(item);

    QCOMPARE(moveAll({item}), std::string());
    QVERIFY(!exists(item));
    const auto inTrash = entries(f.trash + "/files");
    QCOMPARE(int(inTrash.size()), 1);
    const std::string stored = *inTrash.begin();
    QCOMPARE(entries(f.trash + "/info"), std::set<std::string> {stored + ".trashinfo"});
    // A shortened name stays readable: still UTF-8 when the original was.
    QVERIFY(stored.size() <= 255 - 10);
    QCOMPARE(isUtf8(stored), isUtf8(item));

    // trash-cli shows bytes that are not UTF-8 as U+FFFD, as Qt does.
    const QString listed = TrashCli::list();
    QVERIFY2(listed.contains(QLatin1Char(' ') + QString::fromStdString(item) + QLatin1Char('\n')),
             qPrintable(listed));
    const QString error = isUtf8(item) ? TrashCli::restore(item) : TrashCli::restoreBytes(f.trash);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(item)), std::string());
    QVERIFY(entries(f.trash + "/files").empty());
    unlink(item.c_str()); // QTemporaryDir cannot remove a name that is not UTF-8
}

void TestRecycleBin::sameNameFromManyFolders()
{
    // Past the few numbered names the search must not grow with the number
    // of items of the same name already in the trash.
    Fixture f;
    const int count = 100;
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        const std::string folder = f.data + "/" + QByteArray::number(1000 + i).toStdString();
        QCOMPARE(makeFolder(folder), std::string());
        items.push_back(folder + "/IMG_0001.jpg");
        QCOMPARE(writeFile(items.back(), "photo " + std::to_string(i)), std::string());
    }
    std::vector<std::map<std::string, std::string>> before;
    for (const std::string &item : items)
        before.push_back(snapshot(item));

    QCOMPARE(moveAll(items), std::string());
    QCOMPARE(int(entries(f.trash + "/files").size()), count);
    QCOMPARE(int(entries(f.trash + "/info").size()), count);
    for (int i = 0; i < count; ++i) {
        QVERIFY(!exists(items[i]));
        const QString error = TrashCli::restore(items[i]);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(difference(before[i], snapshot(items[i])), std::string());
    }
}

void TestRecycleBin::folders_data()
{
    // How the caller names the folder; it is always data/2023-05.
    QTest::addColumn<QByteArray>("given");
    QTest::newRow("plain") << QByteArray("/data/2023-05");
    QTest::newRow("trailing slash") << QByteArray("/data/2023-05/");
    QTest::newRow("repeated slashes and dots") << QByteArray("//data/./2023-05//.");
    QTest::newRow("parent reference") << QByteArray("/data/other/../2023-05");
}

void TestRecycleBin::folders()
{
    QFETCH(QByteArray, given);
    Fixture f;
    const std::string folder = f.data + "/2023-05";
    QCOMPARE(makeMonthFolder(folder), std::string());
    QCOMPARE(makeFolder(f.data + "/other"), std::string());
    const auto before = snapshot(folder);

    QCOMPARE(moveAll({f.root + given.toStdString()}), std::string());
    QVERIFY(!exists(folder));
    QCOMPARE(entries(f.trash + "/files"), std::set<std::string> {"2023-05"});

    const QString error = TrashCli::restore(folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(folder)), std::string());
}

void TestRecycleBin::links_data()
{
    // Where the link points, relative to the fixture ("/" = elsewhere).
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("to a file") << QByteArray("outside/target.txt");
    QTest::newRow("to a folder") << QByteArray("outside/folder");
    QTest::newRow("dangling") << QByteArray("outside/nothing");
    QTest::newRow("to another file system") << QByteArray("/dev/null");
}

void TestRecycleBin::links()
{
    QFETCH(QByteArray, target);
    Fixture f;
    const std::string outside = f.root + "/outside";
    QCOMPARE(makeFolder(outside), std::string());
    QCOMPARE(writeFile(outside + "/target.txt", "target"), std::string());
    QCOMPARE(makeMonthFolder(outside + "/folder"), std::string());
    const std::string pointsTo
        = target.startsWith('/') ? target.toStdString() : f.root + "/" + target.toStdString();
    const std::string link = f.data + "/link";
    QCOMPARE(makeLink(pointsTo, link), std::string());
    const auto before = snapshot(link);
    const auto outsideBefore = snapshot(outside);

    QCOMPARE(moveAll({link}), std::string());
    QVERIFY(!exists(link));
    // Only the link itself went; what it points to is where it was.
    QCOMPARE(difference(before, snapshot(f.trash + "/files/link")), std::string());
    QCOMPARE(difference(outsideBefore, snapshot(outside)), std::string());
    if (target.startsWith('/'))
        QVERIFY(exists(pointsTo));

    const QString error = TrashCli::restore(link);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(link)), std::string());
    QCOMPARE(difference(outsideBefore, snapshot(outside)), std::string());
}

void TestRecycleBin::items_data()
{
    // An item below an account folder, named by its parts; the link planted
    // on the way (relative to the account, leading to the same entries
    // outside); whether the account folder is reached through a link.
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("planted");
    QTest::addColumn<bool>("accountIsLink");
    QTest::newRow("file two folders down")
        << QByteArray("Image/Image") << QByteArray("a.jpg") << QByteArray() << false;
    QTest::newRow("month folder") << QByteArray("FileStorage/Cache") << QByteArray("2023-05")
                                  << QByteArray() << false;
    QTest::newRow("file in the account folder")
        << QByteArray() << QByteArray("a.jpg") << QByteArray() << false;
    QTest::newRow("account folder a link")
        << QByteArray("Image/Image") << QByteArray("a.jpg") << QByteArray() << true;
    QTest::newRow("a link as the first folder")
        << QByteArray("Image/Image") << QByteArray("a.jpg") << QByteArray("Image") << false;
    QTest::newRow("a link as the last folder")
        << QByteArray("Image/Image") << QByteArray("a.jpg") << QByteArray("Image/Image") << true;
    QTest::newRow("the item a link") << QByteArray("Image/Image") << QByteArray("a.jpg")
                                     << QByteArray("Image/Image/a.jpg") << false;
}

// Moves through the item form: nothing below the account folder is followed.
void TestRecycleBin::items()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, planted);
    QFETCH(bool, accountIsLink);
    Fixture f;
    const std::string real = f.data + "/account";
    const std::string outside = f.root + "/outside";
    const std::string relative
        = folder.isEmpty() ? name.toStdString() : folder.toStdString() + "/" + name.toStdString();
    for (const std::string &root : {real, outside}) {
        QCOMPARE(makeFolder(root), std::string());
        std::string path = root;
        for (const QByteArray &part : folder.split('/')) {
            if (part.isEmpty())
                continue;
            path += "/" + part.toStdString();
            QCOMPARE(makeFolder(path), std::string());
        }
        path += "/" + name.toStdString();
        QCOMPARE(name.startsWith("20") ? makeMonthFolder(path) : writeFile(path, root),
                 std::string());
    }
    if (!planted.isEmpty()) {
        const std::string at = real + "/" + planted.toStdString();
        QCOMPARE(rename(at.c_str(), (at + ".away").c_str()), 0);
        QCOMPARE(makeLink(outside + "/" + planted.toStdString(), at), std::string());
    }
    std::string account = real;
    if (accountIsLink) {
        account = f.home + "/account";
        QCOMPARE(makeLink(real, account), std::string());
    }
    const bool itemIsLink = planted.toStdString() == relative;
    const bool refused = !planted.isEmpty() && !itemIsLink;
    const auto before = snapshot(real + "/" + relative);
    const auto outsideBefore = snapshot(outside);

    RecycleBin bin;
    Trashed trashed;
    std::string error;
    try {
        trashed = bin.moveToTrash(Item {account, folder.toStdString(), name.toStdString()});
    } catch (const Error &e) {
        error = e.what();
    }
    QCOMPARE(difference(outsideBefore, snapshot(outside)), std::string());
    if (refused) {
        QVERIFY2(error.find("cannot move " + account + "/" + relative) == 0, error.c_str());
        QVERIFY(entries(f.trash + "/files").empty());
        QVERIFY(entries(f.trash + "/info").empty());
        return;
    }
    QCOMPARE(error, std::string());
    QVERIFY(!exists(real + "/" + relative));
    // Where it now lies, for a record of the run.
    QCOMPARE(trashed.file, f.trash + "/files/" + name.toStdString());
    QCOMPARE(trashed.info, f.trash + "/info/" + name.toStdString() + ".trashinfo");
    QCOMPARE(difference(before, snapshot(trashed.file)), std::string());
    QVERIFY(readFile(trashed.info).find("\nPath=" + account + "/" + relative + "\n")
            != std::string::npos);

    const QString restoreError = TrashCli::restore(account + "/" + relative);
    QVERIFY2(restoreError.isEmpty(), qPrintable(restoreError));
    QCOMPARE(difference(before, snapshot(real + "/" + relative)), std::string());
}

void TestRecycleBin::killedDuringMove_data()
{
    // The call at which the move is killed; whether the file system has
    // unnamed files; whether the info file is then in place.
    QTest::addColumn<QByteArray>("killedAt");
    QTest::addColumn<bool>("unnamedFiles");
    QTest::addColumn<bool>("infoLeft");
    QTest::newRow("writing the info file") << QByteArray("write") << true << false;
    QTest::newRow("naming the info file") << QByteArray("linkat") << true << false;
    QTest::newRow("moving the item") << QByteArray("renameat2") << true << true;
    QTest::newRow("writing the info file, no unnamed files")
        << QByteArray("write") << false << false;
    QTest::newRow("naming the info file, no unnamed files")
        << QByteArray("linkat") << false << false;
}

// A crash at any step leaves the item where it was and no info file that is
// not whole: trash readers fail on an empty one for good.
void TestRecycleBin::killedDuringMove()
{
    QFETCH(QByteArray, killedAt);
    QFETCH(bool, unnamedFiles);
    QFETCH(bool, infoLeft);
    Fixture f;
    for (const std::string &path : {f.home + "/.local", f.home + "/.local/share", f.trash,
                                    f.trash + "/files", f.trash + "/info"})
        QCOMPARE(makeFolder(path, 0700), std::string());
    const std::string item = f.data + "/photo.jpg";
    QCOMPARE(writeFile(item, "photo"), std::string());
    const auto before = snapshot(item);

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULTSHIM));
    environment.insert(QStringLiteral("RECYCLEBIN_SHIM_KILL_AT"), QString::fromLatin1(killedAt));
    if (!unnamedFiles)
        environment.insert(QStringLiteral("RECYCLEBIN_SHIM_NO_TMPFILE"), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(TRASHITEMS), {QString::fromStdString(item)});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    QCOMPARE(difference(before, snapshot(item)), std::string());
    QVERIFY(entries(f.trash + "/files").empty());
    std::set<std::string> infos;
    for (const std::string &name : entries(f.trash + "/info")) {
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".trashinfo") == 0) {
            infos.insert(name);
            QVERIFY2(readFile(f.trash + "/info/" + name).find("\nPath=" + item + "\n")
                         != std::string::npos,
                     name.c_str());
        }
    }
    QCOMPARE(infos,
             infoLeft ? std::set<std::string> {"photo.jpg.trashinfo"} : std::set<std::string> {});
}

void TestRecycleBin::withoutRenameNoReplace_data()
{
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file, by hard link") << true << false;
    QTest::newRow("file, no hard links") << false << false;
    QTest::newRow("folder") << true << true;
}

void TestRecycleBin::withoutRenameNoReplace()
{
    // The fallbacks must not overwrite an orphan of the same name either.
    QFETCH(bool, hardLinks);
    QFETCH(bool, folder);
    Fixture f;
    for (const std::string &path : {f.home + "/.local", f.home + "/.local/share", f.trash,
                                    f.trash + "/files", f.trash + "/info"})
        QCOMPARE(makeFolder(path, 0700), std::string());
    const std::string item = f.data + "/2023-05";
    QCOMPARE(folder ? makeMonthFolder(item) : writeFile(item, "a file"), std::string());
    QCOMPARE(writeFile(f.trash + "/files/2023-05", "orphan"), std::string());
    const auto before = snapshot(item);

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAULTSHIM));
    environment.insert(QStringLiteral("RECYCLEBIN_SHIM_NO_NOREPLACE"), QStringLiteral("1"));
    if (!hardLinks)
        environment.insert(QStringLiteral("RECYCLEBIN_SHIM_NO_LINKS"), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral(TRASHITEMS), {QString::fromStdString(item)});
    QVERIFY(helper.waitForFinished(60000));
    QVERIFY2(helper.exitCode() == 0, helper.readAll().constData());
    QVERIFY(!exists(item));
    QCOMPARE(readFile(f.trash + "/files/2023-05"), std::string("orphan"));
    QCOMPARE(int(entries(f.trash + "/files").size()), 2);

    const QString error = TrashCli::restore(item);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(item)), std::string());
}

void TestRecycleBin::existingEntriesKept_data()
{
    // Entries already in the trash, relative to it.
    QTest::addColumn<QStringList>("taken");
    QTest::newRow("orphan in files/") << QStringList {QStringLiteral("files/report.txt")};
    QTest::newRow("info file without its item")
        << QStringList {QStringLiteral("info/report.txt.trashinfo")};
    QTest::newRow("every numbered name taken") << QStringList {
        QStringLiteral("files/report.txt"), QStringLiteral("info/report.2.txt.trashinfo"),
        QStringLiteral("files/report.3.txt"), QStringLiteral("files/report.4.txt")};
}

void TestRecycleBin::existingEntriesKept()
{
    QFETCH(QStringList, taken);
    Fixture f;
    QCOMPARE(makeFolder(f.home + "/.local", 0700), std::string());
    QCOMPARE(makeFolder(f.home + "/.local/share", 0700), std::string());
    QCOMPARE(makeFolder(f.trash, 0700), std::string());
    QCOMPARE(makeFolder(f.trash + "/files", 0700), std::string());
    QCOMPARE(makeFolder(f.trash + "/info", 0700), std::string());
    for (const QString &entry : taken) {
        // Valid records of something else, so that trash-restore reads them.
        QCOMPARE(writeFile(f.trash + "/" + entry.toStdString(),
                           "[Trash Info]\nPath=/elsewhere/report.txt\n"
                           "DeletionDate=2020-01-01T00:00:00\n"),
                 std::string());
    }
    const auto trashBefore = snapshot(f.trash);
    const std::string item = f.data + "/report.txt";
    QCOMPARE(writeFile(item, "the report"), std::string());
    const auto before = snapshot(item);

    QCOMPARE(moveAll({item}), std::string());
    QVERIFY(!exists(item));
    const auto trashAfter = snapshot(f.trash);
    for (const auto &entry : trashBefore) {
        if (entry.first.find('/') != std::string::npos)
            QCOMPARE(trashAfter.at(entry.first), entry.second);
    }
    QCOMPARE(trashAfter.size(), trashBefore.size() + 2);

    const QString error = TrashCli::restore(item);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(item)), std::string());
}

void TestRecycleBin::trashCreated_data()
{
    // XDG_DATA_HOME relative to the fixture ("" unset); where the trash must
    // then be.
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nested, missing") << QByteArray("/a/b/c") << QByteArray("/a/b/c/Trash");
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/.local/share/Trash");
    // Relative values are to be ignored, not taken from the working folder.
    QTest::newRow("relative") << QByteArray("rel") << QByteArray("/home/.local/share/Trash");
}

void TestRecycleBin::trashCreated()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, expected);
    Fixture f;
    const std::string work = f.root + "/work";
    QCOMPARE(makeFolder(work), std::string());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QString::fromStdString(work)));
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else if (dataHome.startsWith('/'))
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(f.root) + dataHome);
    else
        qputenv("XDG_DATA_HOME", dataHome);
    const std::string item = f.data + "/photo.jpg";
    QCOMPARE(writeFile(item, "photo"), std::string());
    const auto before = snapshot(item);

    const std::string error = moveAll({item});
    QDir::setCurrent(previous);
    QCOMPARE(error, std::string());
    QVERIFY(entries(work).empty());
    const std::string trash = f.root + expected.toStdString();
    QCOMPARE(entries(trash + "/files"), std::set<std::string> {"photo.jpg"});
    for (const std::string &folder : {trash, trash + "/files", trash + "/info"}) {
        struct stat st;
        QCOMPARE(lstat(folder.c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    if (!dataHome.startsWith('/'))
        qunsetenv("XDG_DATA_HOME"); // as a reader that follows the rules sees it
    const QString restoreError = TrashCli::restore(item);
    QVERIFY2(restoreError.isEmpty(), qPrintable(restoreError));
    QCOMPARE(difference(before, snapshot(item)), std::string());
}

void TestRecycleBin::trashRemovedDuringRun()
{
    // Emptying the trash by deleting its folder while a run holds it open.
    Fixture f;
    const std::string first = f.data + "/first.jpg";
    const std::string second = f.data + "/second.jpg";
    QCOMPARE(writeFile(first, "first"), std::string());
    QCOMPARE(writeFile(second, "second"), std::string());
    const auto before = snapshot(second);
    RecycleBin bin;
    try {
        bin.moveToTrash(first);
        QVERIFY(QDir(QString::fromStdString(f.trash)).removeRecursively());
        bin.moveToTrash(second);
    } catch (const Error &e) {
        QFAIL(e.what());
    }
    QCOMPARE(entries(f.trash + "/files"), std::set<std::string> {"second.jpg"});
    const QString error = TrashCli::restore(second);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difference(before, snapshot(second)), std::string());
}

void TestRecycleBin::refused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("missing") << QByteArray("%1/data/missing.jpg")
                             << QByteArray(std::strerror(ENOENT));
    QTest::newRow("relative") << QByteArray("data/photo.jpg") << QByteArray("not an absolute path");
    QTest::newRow("root folder") << QByteArray("/") << QByteArray("root folder");
}

void TestRecycleBin::refused()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, reason);
    Fixture f;
    QCOMPARE(writeFile(f.data + "/photo.jpg", "photo"), std::string());
    const std::string given = path.replace("%1", QByteArray::fromStdString(f.root)).toStdString();
    const std::string error = moveAll({given});
    QVERIFY2(error.find("cannot move " + given + " to the trash") == 0, error.c_str());
    QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
    QVERIFY(entries(f.trash + "/files").empty());
    QVERIFY(exists(f.data + "/photo.jpg"));
}

void TestRecycleBin::topDirectoryTrash_data()
{
    // How $topdir/.Trash is set up; the trash that must be used, below the
    // mount; whether the items are named through a link from elsewhere.
    QTest::addColumn<QByteArray>("shared");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("throughLink");
    const QByteArray own = ".Trash-" + QByteArray::fromStdString(uidText());
    const QByteArray inShared = ".Trash/" + QByteArray::fromStdString(uidText());
    QTest::newRow("no .Trash") << QByteArray() << own << false;
    QTest::newRow("sticky .Trash") << QByteArray("sticky") << inShared << false;
    QTest::newRow(".Trash without sticky bit") << QByteArray("not sticky") << own << false;
    QTest::newRow(".Trash is a link") << QByteArray("link") << own << false;
    QTest::newRow("named through a link") << QByteArray() << own << true;
}

void TestRecycleBin::topDirectoryTrash()
{
    if (!privateMounts)
        QSKIP("needs root, for a file system mounted in a private mount namespace");
    QFETCH(QByteArray, shared);
    QFETCH(QByteArray, expected);
    QFETCH(bool, throughLink);
    Fixture f;
    const std::string top = f.root + "/mnt";
    Mount tmpfs(top, "tmpfs");
    QVERIFY2(tmpfs.error().empty(), tmpfs.error().c_str());

    const std::string sub = top + "/sub";
    QCOMPARE(makeFolder(sub), std::string());
    QCOMPARE(writeFile(sub + "/photo 1%.jpg", "photo"), std::string());
    QCOMPARE(makeMonthFolder(sub + "/2023-05"), std::string());
    if (shared == "sticky" || shared == "not sticky") {
        QCOMPARE(makeFolder(top + "/.Trash", shared == "sticky" ? 01777 : 0777), std::string());
    } else if (shared == "link") {
        QCOMPARE(makeFolder(top + "/real", 01777), std::string());
        QCOMPARE(makeLink(top + "/real", top + "/.Trash"), std::string());
    }
    const std::vector<std::string> items {sub + "/photo 1%.jpg", sub + "/2023-05"};
    const auto photoBefore = snapshot(items[0]);
    const auto monthBefore = snapshot(items[1]);
    const auto sharedBefore = snapshot(top + "/.Trash");
    std::string named = sub;
    if (throughLink) {
        named = f.home + "/shortcut";
        QCOMPARE(makeLink(sub, named), std::string());
    }

    QCOMPARE(moveAll({named + "/photo 1%.jpg", named + "/2023-05"}), std::string());
    QVERIFY(!exists(items[0]));
    QVERIFY(!exists(items[1]));
    QVERIFY(entries(f.trash + "/files").empty());
    if (!expected.startsWith(".Trash/"))
        QCOMPARE(difference(sharedBefore, snapshot(top + "/.Trash")), std::string());
    const std::string trash = top + "/" + expected.toStdString();
    QCOMPARE(entries(trash + "/files"), (std::set<std::string> {"2023-05", "photo 1%.jpg"}));
    // Relative to the top folder, so the medium can be mounted elsewhere.
    QVERIFY(readFile(trash + "/info/photo 1%.jpg.trashinfo").find("\nPath=sub/photo%201%25.jpg\n")
            != std::string::npos);

    for (const std::string &item : items) {
        const QString error = TrashCli::restore(item);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QCOMPARE(difference(photoBefore, snapshot(items[0])), std::string());
    QCOMPARE(difference(monthBefore, snapshot(items[1])), std::string());
}

void TestRecycleBin::unusableTopDirectoryTrash_data()
{
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow(".Trash-uid is a file") << QByteArray("file");
    QTest::newRow(".Trash-uid is a link to a folder") << QByteArray("link");
    QTest::newRow(".Trash-uid belongs to another user") << QByteArray("owner");
    QTest::newRow("sticky .Trash holding a file, .Trash-uid a file") << QByteArray("both");
    QTest::newRow("read-only file system") << QByteArray("read-only");
}

void TestRecycleBin::unusableTopDirectoryTrash()
{
    if (!privateMounts)
        QSKIP("needs root, for a file system mounted in a private mount namespace");
    QFETCH(QByteArray, problem);
    Fixture f;
    const std::string top = f.root + "/mnt";
    Mount tmpfs(top, "tmpfs");
    QVERIFY2(tmpfs.error().empty(), tmpfs.error().c_str());
    const std::string item = top + "/photo.jpg";
    QCOMPARE(writeFile(item, "photo"), std::string());
    const std::string own = top + "/.Trash-" + uidText();
    if (problem == "file" || problem == "both") {
        QCOMPARE(writeFile(own, "not a folder"), std::string());
    } else if (problem == "link") {
        QCOMPARE(makeFolder(top + "/elsewhere"), std::string());
        QCOMPARE(makeLink(top + "/elsewhere", own), std::string());
    } else if (problem == "owner") {
        QCOMPARE(makeFolder(own, 0700), std::string());
        QCOMPARE(chown(own.c_str(), 65534, 65534), 0);
    } else if (problem == "read-only") {
        QCOMPARE(mount("none", top.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    if (problem == "both") {
        QCOMPARE(makeFolder(top + "/.Trash", 01777), std::string());
        QCOMPARE(writeFile(top + "/.Trash/" + uidText(), "not a folder"), std::string());
    }
    const auto before = snapshot(top);

    const std::string error = moveAll({item});
    QVERIFY2(error.find("cannot move " + item + " to the trash") == 0, error.c_str());
    QVERIFY2(error.find(own) != std::string::npos, error.c_str());
    QCOMPARE(difference(before, snapshot(top)), std::string());
    QVERIFY(entries(f.trash + "/files").empty());
}

void TestRecycleBin::crossDeviceMoveRefused()
{
    // The same file system mounted a second time: renaming between the two
    // mounts would need a copy, which must never happen.
    if (!privateMounts)
        QSKIP("needs root, for a bind mount in a private mount namespace");
    Fixture f;
    const std::string bound = f.root + "/bound";
    Mount bind(bound, nullptr, f.data, MS_BIND);
    QVERIFY2(bind.error().empty(), bind.error().c_str());
    const std::string item = bound + "/photo.jpg";
    QCOMPARE(writeFile(item, "photo"), std::string());
    const auto before = snapshot(item);

    const std::string error = moveAll({item});
    QVERIFY2(error.find("cannot move " + item + " to the trash") == 0, error.c_str());
    QVERIFY2(error.find(std::strerror(EXDEV)) != std::string::npos, error.c_str());
    QCOMPARE(difference(before, snapshot(item)), std::string());
    QVERIFY(entries(f.trash + "/info").empty());
    QVERIFY(entries(f.trash + "/files").empty());
}

void TestRecycleBin::unwritableInfoFolder()
{
    // Root may write anywhere; the move is then made by an unprivileged user.
    Fixture f;
    const bool asNobody = geteuid() == 0;
    if (asNobody && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is missing");
    QCOMPARE(chmod(f.root.c_str(), 0755), 0);
    const std::string item = f.data + "/photo.jpg";
    QCOMPARE(writeFile(item, "photo"), std::string());
    for (const std::string &folder : {f.home + "/.local", f.home + "/.local/share", f.trash,
                                      f.trash + "/files", f.trash + "/info"})
        QCOMPARE(makeFolder(folder, 0700), std::string());
    QCOMPARE(chmod((f.trash + "/info").c_str(), 0500), 0);
    if (asNobody) {
        for (const std::string &path :
             {f.home, f.home + "/.local", f.home + "/.local/share", f.trash, f.trash + "/files",
              f.trash + "/info", f.data, item})
            QCOMPARE(chown(path.c_str(), 65534, 65534), 0);
    }
    const auto before = snapshot(item);

    QProcess helper;
    QStringList arguments {QStringLiteral(TRASHITEMS), QString::fromStdString(item)};
    if (asNobody) {
        arguments = QStringList {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                 QStringLiteral("--clear-groups")}
            + arguments;
        helper.start(QStringLiteral("setpriv"), arguments);
    } else {
        helper.start(arguments.takeFirst(), arguments);
    }
    QVERIFY(helper.waitForFinished(60000));
    const QString output = QString::fromUtf8(helper.readAll());
    QCOMPARE(helper.exitCode(), 1);
    QVERIFY2(output.startsWith(
                 QStringLiteral("cannot move %1 to the trash").arg(QString::fromStdString(item))),
             qPrintable(output));
    QVERIFY2(output.contains(QString::fromUtf8(std::strerror(EACCES))), qPrintable(output));
    QCOMPARE(difference(before, snapshot(item)), std::string());
    QVERIFY(entries(f.trash + "/files").empty());
}

int main(int argc, char *argv[])
{
    // Mounts made by the cases stay inside this process and its children.
    privateMounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0
        && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestRecycleBin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recyclebin.moc"
