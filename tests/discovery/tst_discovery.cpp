#include <QtTest>

#include "error.h"
#include "knownplaces.h"
#include "selectversion.h"
#include "storagelocation.h"
#include "storedpath.h"
#include "testsystem.h"

namespace {

const char *const loginVariables[] = {"LOGNAME", "USER", "LNAME", "USERNAME"};

// Where C:\Users lies on this system: inside the Wine prefix on Linux (Wine's
// own folder is the lower-case "users"); itself on Windows, where the tests
// run in a Wine prefix of their own.
QString usersFolder(const QString &prefix)
{
#ifdef Q_OS_WIN
    Q_UNUSED(prefix);
    return QStringLiteral("C:/Users");
#else
    return prefix + QStringLiteral("/drive_c/users");
#endif
}

// Where each candidate lies for the login "tester".
QString candidateFolder(const QString &prefix, int index)
{
    static const char *const tails[] = {
        "Documents/WeChat Files",
        "AppData/Local/Packages/TencentWeChatLimited.forWindows10_sdtnhv12zgd7a/LocalCache/"
        "Roaming/Tencent/WeChatAppStore/WeChatAppStore Files",
        "AppData/Local/Packages/TencentWeChatLimited.WeChatUWP_sdtnhv12zgd7a/LocalCache/"
        "Roaming/Tencent/WeChatAppStore/WeChatAppStore Files",
    };
    return usersFolder(prefix) + QStringLiteral("/tester/") + QLatin1String(tails[index]);
}

// Makes the entries described as "d:name" (folder), "f:name" (file),
// "l:name" (link to a folder elsewhere), "lf:name" (link to a file) or
// "ld:name" (dangling link) inside `folder`.
bool populate(const QString &folder, const QStringList &entries, const QString &elsewhere)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    for (const QString &entry : entries) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString name = entry.section(QLatin1Char(':'), 1);
        const QString path = dir.filePath(name);
        bool made = false;
        if (kind == QLatin1String("d")) {
            made = dir.mkdir(name);
        } else if (kind == QLatin1String("f")) {
            QFile file(path);
            made = file.open(QIODevice::WriteOnly);
        } else if (kind == QLatin1String("l")) {
            made = QDir(elsewhere).mkpath(name)
                && QFile::link(elsewhere + QLatin1Char('/') + name, path);
        } else if (kind == QLatin1String("lf")) {
            QFile target(elsewhere + QLatin1Char('/') + name);
            made = target.open(QIODevice::WriteOnly) && QFile::link(target.fileName(), path);
        } else if (kind == QLatin1String("ld")) {
            made = QFile::link(elsewhere + QStringLiteral("/missing"), path);
        }
        if (!made)
            return false;
    }
    return true;
}

// "a,b" as a list; the empty text gives an empty list.
QStringList list(const char *text, Qt::SplitBehavior behavior = Qt::SkipEmptyParts)
{
    return QString::fromUtf8(text).split(QLatin1Char(','), behavior);
}

QString parentOf(const QString &path)
{
    const int at
        = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? QString() : path.left(at);
}

// Compares discovery's answer with the stored paths `expected`: the same
// accounts, each named after its folder, and the data folders in the
// expected order; inside one data folder the order is the file system's.
void compareFound(const std::pair<QStringList, QStringList> &found, QStringList expected)
{
    const auto &[paths, names] = found;
    QCOMPARE(names.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        QVERIFY2(paths[i].endsWith(names[i]),
                 qPrintable(paths[i] + QLatin1String(" / ") + names[i]));
    const auto folders = [](const QStringList &accounts) {
        QStringList order;
        for (const QString &account : accounts) {
            if (order.isEmpty() || order.last() != parentOf(account))
                order << parentOf(account);
        }
        return order;
    };
    QCOMPARE(folders(paths), folders(expected));
    QStringList sorted = paths;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
}

// A list of the texts of a table row.
QStringList rowList(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

QByteArray utf16le(const QString &text, bool byteOrderMark)
{
    QByteArray bytes = byteOrderMark ? QByteArray("\xFF\xFE") : QByteArray();
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void getAllPath_data();
    void getAllPath();
    void windowsForm();
    void movedDocuments_data();
    void movedDocuments();
    void everyPlace_data();
    void everyPlace();
    void sameFolderThroughALink();
    void classicSettingFile_data();
    void classicSettingFile();
    void nativeLocalisedDocuments();
    void pickedFolder_data();
    void pickedFolder();
    void documentsOfThisSystem();
    void loginName_data();
    void loginName();
    void noLoginName();
    void unlistableCandidate_data();
    void unlistableCandidate();
    void checkDir_data();
    void checkDir();
    void checkDirUnlistable();

private:
    // A path of a table row on disk, and as discovery stores it: "U/" is
    // C:\Users, "~/" the home folder (native), "D/" a folder that stands for
    // the user's moved Documents.
    QString onDisk(const QString &place) const;
    QString stored(const QString &place) const;
    QString documentsAnswer() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_elsewhere;
    QString m_prefix;
    QStringList m_madeUsers; // folders below C:\Users that a test made
};

void TestDiscovery::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_elsewhere = std::make_unique<QTemporaryDir>();
    m_prefix = m_home->filePath(QStringLiteral("prefix"));
    qputenv("HOME", m_home->path().toUtf8());
    // Where XDG's Documents folder is written down.
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    qputenv("WINEPREFIX", m_prefix.toUtf8());
    for (const char *variable : loginVariables)
        qunsetenv(variable);
    qputenv("LOGNAME", "tester");
    // On Windows the users' folders are real ones: remember which of those
    // that the tests use are new, to remove just these afterwards.
    m_madeUsers.clear();
    for (const char *login : {"tester", "user1", "a", "b", "c", "d"}) {
        const QString folder = usersFolder(m_prefix) + QLatin1Char('/') + QLatin1String(login);
        if (!folder.startsWith(m_prefix) && !QFileInfo::exists(folder))
            m_madeUsers << folder;
    }
}

void TestDiscovery::cleanup()
{
    for (const QString &folder : qAsConst(m_madeUsers))
        QDir(folder).removeRecursively();
}

void TestDiscovery::getAllPath_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("third");
    QTest::addColumn<QStringList>("expected"); // "<candidate>/<name>"

    const QStringList missing {QStringLiteral("missing")};

    QTest::newRow("no candidate") << missing << missing << missing << QStringList();
    QTest::newRow("first, markers dropped") << list("d:wxid_a,d:All Users,d:Applet,d:wxid_b")
                                            << missing << missing << list("0/wxid_a,0/wxid_b");
    QTest::newRow("only the second") << missing << list("d:acct") << missing << list("1/acct");
    QTest::newRow("only the third") << missing << missing << list("d:acct") << list("2/acct");
    QTest::newRow("first holds only the markers, later ones still tried")
        << list("d:All Users,f:Applet") << list("d:later") << list("d:later")
        << list("1/later,2/later");
    QTest::newRow("first empty, later ones still tried")
        << QStringList() << list("d:later") << missing << list("1/later");
    QTest::newRow("every candidate, in order")
        << list("d:a") << list("d:b,d:c") << list("d:d") << list("0/a,1/b,1/c,2/d");
    QTest::newRow("plain file beside accounts")
        << list("d:a,f:notes.txt,d:c") << missing << missing << list("0/a,0/c");
    if (TestSystem::hasSymbolicLinks()) {
        QTest::newRow("link to a folder counts")
            << list("l:linked,d:real") << missing << missing << list("0/linked,0/real");
        QTest::newRow("links to a file or nowhere do not")
            << list("lf:file,ld:dangling,d:real") << missing << missing << list("0/real");
    }
    QTest::newRow("markers match letter case exactly")
        << list("d:all users,d:APPLET,d:Applet ") << missing << missing
        << list("0/all users,0/APPLET,0/Applet ");
    QTest::newRow("non-ASCII and blank names")
        << list(u8"d:张三,d:wxid 1") << missing << missing << list(u8"0/张三,0/wxid 1");
}

void TestDiscovery::getAllPath()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, third);
    QFETCH(QStringList, expected);

    const QList<QStringList> candidates {first, second, third};
    for (int i = 0; i < 3; ++i) {
        if (candidates[i] != QStringList {QStringLiteral("missing")})
            QVERIFY(populate(candidateFolder(m_prefix, i), candidates[i], m_elsewhere->path()));
    }

    const QStringList places = selectVersion::candidates(QStringLiteral("tester"));
    QStringList paths;
    for (const QString &account : qAsConst(expected))
        paths << places[account.section(QLatin1Char('/'), 0, 0).toInt()] + QLatin1Char('\\')
                + account.section(QLatin1Char('/'), 1);
    compareFound(selectVersion().getAllPath(), paths);
}

void TestDiscovery::windowsForm()
{
    qputenv("LOGNAME", "user1");
    QVERIFY(QDir().mkpath(usersFolder(m_prefix)
                          + QStringLiteral("/user1/Documents/WeChat Files/acct1")));
    const auto [paths, names] = selectVersion().getAllPath();
    QCOMPARE(paths,
             QStringList {QStringLiteral("C:\\Users\\user1\\Documents\\WeChat Files\\acct1")});
    QCOMPARE(names, QStringList {QStringLiteral("acct1")});
}

// The user's real Documents folder, asked every time; here a folder of the
// test stands for it.
void TestDiscovery::movedDocuments_data()
{
    QTest::addColumn<QString>("fixed"); // accounts in the first fixed place; "-" none there
    QTest::addColumn<QString>("documents"); // accounts in Documents; "-" no data folder
    QTest::addColumn<QString>("answer"); // the lookup's answer: "docs", "docs\\" or ""
    QTest::addColumn<QString>("fromFixed"); // the accounts found in the fixed place
    QTest::addColumn<QString>("fromDocuments"); // and then in Documents

    QTest::newRow("moved Documents found") << "-"
                                           << "d:acct,d:Applet"
                                           << "docs"
                                           << ""
                                           << "acct";
    QTest::newRow("trailing separator") << "-"
                                        << "d:acct"
                                        << "docs\\"
                                        << ""
                                        << "acct";
    QTest::newRow("fixed place first, then Documents") << "d:first"
                                                       << "d:second"
                                                       << "docs"
                                                       << "first"
                                                       << "second";
    QTest::newRow("empty fixed place, Documents still tried") << ""
                                                              << "d:second"
                                                              << "docs"
                                                              << ""
                                                              << "second";
    QTest::newRow("no data folder in Documents") << "-"
                                                 << "-"
                                                 << "docs"
                                                 << ""
                                                 << "";
    QTest::newRow("Documents unknown") << "-"
                                       << "d:acct"
                                       << ""
                                       << ""
                                       << "";
}

void TestDiscovery::movedDocuments()
{
    QFETCH(QString, fixed);
    QFETCH(QString, documents);
    QFETCH(QString, answer);
    QFETCH(QString, fromFixed);
    QFETCH(QString, fromDocuments);

    const QString docs = QDir::toNativeSeparators(m_elsewhere->filePath(QStringLiteral("Docs")));
    QVERIFY(QDir().mkpath(docs));
    if (fixed != QLatin1String("-"))
        QVERIFY(populate(candidateFolder(m_prefix, 0), list(qPrintable(fixed)), docs));
    if (documents != QLatin1String("-")) {
        QVERIFY(populate(docs + QStringLiteral("/WeChat Files"), list(qPrintable(documents)),
                         m_elsewhere->path()));
    }

    int calls = 0;
    selectVersion::Lookups lookups;
    lookups.documents = [&] {
        ++calls;
        return answer.isEmpty() ? QString() : QString(answer).replace(QStringLiteral("docs"), docs);
    };
    const auto found = selectVersion(lookups).getAllPath();
    QVERIFY(calls > 0);
    // The stored form follows the answer's: Windows form on Windows, native
    // here, where only a test gives a native answer.
    const QString separator
        = docs.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    QStringList expected;
    for (const QString &name : list(qPrintable(fromFixed)))
        expected << selectVersion::candidates(QStringLiteral("tester")).first() + QLatin1Char('\\')
                + name;
    for (const QString &name : list(qPrintable(fromDocuments)))
        expected << docs + separator + QStringLiteral("WeChat Files") + separator + name;
    compareFound(found, expected);
}

QString TestDiscovery::onDisk(const QString &place) const
{
    if (place.startsWith(QLatin1String("U/")))
        return usersFolder(m_prefix) + place.mid(1);
    if (place.startsWith(QLatin1String("~/")))
        return m_home->path() + place.mid(1);
    if (place.startsWith(QLatin1String("D/")))
        return m_elsewhere->filePath(QStringLiteral("Docs")) + place.mid(1);
    return place;
}

QString TestDiscovery::documentsAnswer() const
{
    return QDir::toNativeSeparators(m_elsewhere->filePath(QStringLiteral("Docs")));
}

QString TestDiscovery::stored(const QString &place) const
{
    if (place.startsWith(QLatin1String("U/")))
        return QStringLiteral("C:\\Users")
            + QString(place.mid(1)).replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (place.startsWith(QLatin1String("~/")))
        return m_home->path() + place.mid(1);
    // Documents as the lookup answers it: in native form on a test's Linux.
    const QString documents = documentsAnswer();
    const QChar separator
        = documents.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    return documents + QString(place.mid(1)).replace(QLatin1Char('/'), separator);
}

// Each place discovery looks at, and what it lists there.  The 4.x tree
// (xwechat_files) lists only folders that hold an account's data; the
// client's storage-location file names another parent, in whatever
// encoding a Windows program wrote it; the 3.x registry value another.
void TestDiscovery::everyPlace_data()
{
    QTest::addColumn<QStringList>("folders"); // made; a name after "|" is a plain file in it
    QTest::addColumn<bool>("movedDocuments"); // the Documents lookup answers D/
    QTest::addColumn<QByteArray>("ini"); // the 4.x storage-location file; empty: none
    QTest::addColumn<bool>("nativeIni"); // that file is the native client's, not under Wine
    QTest::addColumn<QString>("registry"); // FileSavePath; "-" for none
    QTest::addColumn<QStringList>("expected"); // in the form of stored()

    const QString moved = QStringLiteral("U/tester/Moved/xwechat_files/wxid_m");
    const QStringList movedTree {moved + QStringLiteral("/db_storage")};
    const QByteArray movedText("C:\\Users\\tester\\Moved");
    const QString none = QStringLiteral("-");

    QTest::newRow("4.x in Documents: only account folders")
        << rowList({"U/tester/Documents/xwechat_files/wxid_a/db_storage",
                    "U/tester/Documents/xwechat_files/someone_ba4b/msg",
                    "U/tester/Documents/xwechat_files/all_users/config",
                    "U/tester/Documents/xwechat_files/Backup/msg",
                    "U/tester/Documents/xwechat_files/WMPF/msg",
                    "U/tester/Documents/xwechat_files/backup/db_storage",
                    "U/tester/Documents/xwechat_files/resource_only/resource",
                    "U/tester/Documents/xwechat_files/wxid_empty",
                    "U/tester/Documents/xwechat_files/|wxid_file"})
        << false << QByteArray() << false << none
        << rowList({"U/tester/Documents/xwechat_files/wxid_a",
                    "U/tester/Documents/xwechat_files/someone_ba4b"});
    QTest::newRow("4.x in the home folder")
        << rowList({"U/tester/xwechat_files/wxid_h/msg"}) << false << QByteArray() << false << none
        << rowList({"U/tester/xwechat_files/wxid_h"});
    QTest::newRow("3.x in the home folder")
        << rowList({"U/tester/WeChat Files/acct", "U/tester/WeChat Files/All Users"}) << false
        << QByteArray() << false << none << rowList({"U/tester/WeChat Files/acct"});
    QTest::newRow("both trees in the moved Documents")
        << rowList({"D/WeChat Files/acct", "D/xwechat_files/wxid_d/db_storage"}) << true
        << QByteArray() << false << none
        << rowList({"D/WeChat Files/acct", "D/xwechat_files/wxid_d"});
    QTest::newRow("an account in both trees is listed twice, the old one first")
        << rowList({"U/tester/Documents/WeChat Files/wxid_a/FileStorage",
                    "U/tester/Documents/xwechat_files/wxid_a/db_storage"})
        << false << QByteArray() << false << none
        << rowList({"U/tester/Documents/WeChat Files/wxid_a",
                    "U/tester/Documents/xwechat_files/wxid_a"});
    QTest::newRow(".ini in UTF-8")
        << movedTree << false << movedText << false << none << QStringList {moved};
    QTest::newRow(".ini with a byte-order mark, blanks and a line break")
        << movedTree << false << QByteArray("\xEF\xBB\xBF" + movedText + " \t\r\n\r\n") << false
        << none << QStringList {moved};
    QTest::newRow(".ini in UTF-16 with a byte-order mark")
        << movedTree << false
        << utf16le(QString::fromLatin1(movedText) + QLatin1String("\r\n"), true) << false << none
        << QStringList {moved};
    QTest::newRow(".ini in UTF-16 without one, a null at the end")
        << movedTree << false << utf16le(QString::fromLatin1(movedText) + QChar(0), false) << false
        << none << QStringList {moved};
    QTest::newRow(".ini with slashes and a final separator")
        << movedTree << false << QByteArray("C:/Users/tester/Moved/") << false << none
        << QStringList {moved};
    QTest::newRow(".ini naming xwechat_files itself")
        << movedTree << false << movedText + "\\xwechat_files" << false << none
        << QStringList {moved};
    QTest::newRow(".ini naming a 3.x tree's parent")
        << rowList({"U/tester/Moved/WeChat Files/acct"}) << false << movedText << false << none
        << rowList({"U/tester/Moved/WeChat Files/acct"});
    QTest::newRow(".ini MyDocument: lists Documents once")
        << rowList({"D/xwechat_files/wxid_d/msg"}) << true << QByteArray("MyDocument:") << false
        << none << rowList({"D/xwechat_files/wxid_d"});
    // Odd files are passed over, never an error.
    QTest::newRow(".ini relative")
        << movedTree << false << QByteArray("Moved") << false << none << QStringList();
    QTest::newRow(".ini of two lines")
        << movedTree << false << movedText + "\r\nD:\\other" << false << none << QStringList();
    QTest::newRow(".ini not UTF-8") << movedTree << false << QByteArray("C:\\Users\\\xC0\xFF")
                                    << false << none << QStringList();
    QTest::newRow(".ini of blanks")
        << movedTree << false << QByteArray(" \r\n") << false << none << QStringList();
    QTest::newRow(".ini of odd length in UTF-16")
        << movedTree << false << utf16le(QString::fromLatin1(movedText), true) + "x" << false
        << none << QStringList();
    QTest::newRow("registry FileSavePath")
        << rowList({"U/tester/Old/WeChat Files/acct"}) << false << QByteArray() << false
        << "C:\\Users\\tester\\Old" << rowList({"U/tester/Old/WeChat Files/acct"});
    QTest::newRow("registry MyDocument: lists Documents once")
        << rowList({"D/WeChat Files/acct"}) << true << QByteArray() << false
        << "MyDocument:" << rowList({"D/WeChat Files/acct"});
    QTest::newRow("registry value that is no folder")
        << rowList({"U/tester/Old/WeChat Files/acct"}) << false << QByteArray() << false << "Old"
        << QStringList();
    QTest::newRow("order: fixed, Documents, home, .ini, registry")
        << rowList({"U/tester/Old/WeChat Files/e", "U/tester/Moved/xwechat_files/d/msg",
                    "U/tester/xwechat_files/c/msg", "D/WeChat Files/b",
                    "U/tester/Documents/WeChat Files/a"})
        << true << movedText << false << "C:\\Users\\tester\\Old"
        << rowList({"U/tester/Documents/WeChat Files/a", "D/WeChat Files/b",
                    "U/tester/xwechat_files/c", "U/tester/Moved/xwechat_files/d",
                    "U/tester/Old/WeChat Files/e"});
#ifndef Q_OS_WIN
    // The native Linux client, after every place under Wine.
    QTest::newRow("native client in ~/Documents") << rowList(
        {"~/Documents/xwechat_files/wxid_n/db_storage", "~/Documents/xwechat_files/all_users/x"})
                                                  << false << QByteArray() << false << none
                                                  << rowList({"~/Documents/xwechat_files/wxid_n"});
    QTest::newRow("native client in ~")
        << rowList({"~/xwechat_files/wxid_n/msg"}) << false << QByteArray() << false << none
        << rowList({"~/xwechat_files/wxid_n"});
    QTest::newRow("native client after Wine's")
        << rowList({"~/Documents/xwechat_files/wxid_n/msg",
                    "U/tester/Documents/xwechat_files/wxid_w/msg"})
        << false << QByteArray() << false << none
        << rowList({"U/tester/Documents/xwechat_files/wxid_w", "~/Documents/xwechat_files/wxid_n"});
    QTest::newRow("native client's .ini")
        << rowList({"~/data/xwechat_files/wxid_n/msg"}) << false << QByteArray("~/data\n") << true
        << none << rowList({"~/data/xwechat_files/wxid_n"});
    QTest::newRow("native client's .ini, MyDocument:")
        << rowList({"~/Documents/xwechat_files/wxid_n/msg"}) << false << QByteArray("MyDocument:")
        << true << none << rowList({"~/Documents/xwechat_files/wxid_n"});
    QTest::newRow("a Windows .ini naming a native folder is odd")
        << rowList({"~/data/xwechat_files/wxid_n/msg"}) << false << QByteArray("~/data") << false
        << none << QStringList();
#endif
}

void TestDiscovery::everyPlace()
{
    QFETCH(QStringList, folders);
    QFETCH(bool, movedDocuments);
    QFETCH(QByteArray, ini);
    QFETCH(bool, nativeIni);
    QFETCH(QString, registry);
    QFETCH(QStringList, expected);

    for (const QString &folder : qAsConst(folders)) {
        const QString path = onDisk(folder.section(QLatin1Char('|'), 0, 0));
        QVERIFY(QDir().mkpath(path));
        const QString file = folder.section(QLatin1Char('|'), 1);
        if (!file.isEmpty())
            QVERIFY(TestSystem::writeFile((path + QLatin1Char('/') + file).toUtf8(), "x"));
    }
    if (!ini.isEmpty()) {
        const QString config = nativeIni
            ? onDisk(QStringLiteral("~/.xwechat/config"))
            : onDisk(QStringLiteral("U/tester/AppData/Roaming/Tencent/xwechat/config"));
        ini.replace("~/", (m_home->path() + QLatin1Char('/')).toUtf8());
        QVERIFY(TestSystem::writeFile(
            (config + QLatin1Char('/') + StorageLocation::fileName()).toUtf8(), ini));
    }

    selectVersion::Lookups lookups;
    if (movedDocuments) {
        QVERIFY(QDir().mkpath(onDisk(QStringLiteral("D/"))));
        lookups.documents = [this] { return documentsAnswer(); };
    }
    if (registry != QLatin1String("-"))
        lookups.fileSavePath = [registry] { return std::optional<QString>(registry); };
    lookups.nativeHome = KnownPlaces::nativeHome;

    QStringList paths;
    for (const QString &account : qAsConst(expected))
        paths << stored(account);
    compareFound(selectVersion(lookups).getAllPath(), paths);
}

// Wine's Documents is often a link to the home's: one folder, listed once,
// where it is reached first.
void TestDiscovery::sameFolderThroughALink()
{
    if (!TestSystem::hasSymbolicLinks())
        QSKIP("no symbolic links on this system");
    QVERIFY(QDir().mkpath(onDisk(QStringLiteral("~/Documents/xwechat_files/wxid_a/msg"))));
    QVERIFY(QDir().mkpath(onDisk(QStringLiteral("U/tester"))));
    QVERIFY(TestSystem::makeSymbolicLink(onDisk(QStringLiteral("~/Documents")).toUtf8(),
                                         onDisk(QStringLiteral("U/tester/Documents")).toUtf8()));
    selectVersion::Lookups lookups;
    lookups.nativeHome = [this] { return m_home->path(); };
    compareFound(selectVersion(lookups).getAllPath(),
                 {stored(QStringLiteral("U/tester/Documents/xwechat_files/wxid_a"))});
}

// The 3.x client's setting kept in a file too: what there is to read under
// Wine, after the registry.
void TestDiscovery::classicSettingFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("found");
    QTest::newRow("quoted, in UTF-16")
        << utf16le(QStringLiteral("\"C:\\Users\\tester\\Old\"\r\n"), true) << true;
    QTest::newRow("plain UTF-8") << QByteArray("C:\\Users\\tester\\Old") << true;
    QTest::newRow("relative") << QByteArray("Old") << false;
}

void TestDiscovery::classicSettingFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    QVERIFY(QDir().mkpath(onDisk(QStringLiteral("U/tester/Old/WeChat Files/acct"))));
    QVERIFY(QDir().mkpath(onDisk(QStringLiteral("U/tester/Reg/WeChat Files/first"))));
    QVERIFY(TestSystem::writeFile(
        onDisk(
            QStringLiteral("U/tester/AppData/Roaming/Tencent/WeChat/All Users/config/3ebffe94.ini"))
            .toUtf8(),
        content));
    selectVersion::Lookups lookups;
    lookups.fileSavePath
        = [] { return std::optional<QString>(QStringLiteral("C:\\Users\\tester\\Reg")); };
    QStringList expected {stored(QStringLiteral("U/tester/Reg/WeChat Files/first"))};
    if (found)
        expected << stored(QStringLiteral("U/tester/Old/WeChat Files/acct"));
    compareFound(selectVersion(lookups).getAllPath(), expected);
}

// The native client keeps its data in XDG's Documents folder, which a
// Chinese desktop calls ~/文档; ~/Documents is tried first all the same.
void TestDiscovery::nativeLocalisedDocuments()
{
    if (KnownPlaces::nativeHome().isEmpty())
        QSKIP("the client has no native edition on this system");
    QVERIFY(
        TestSystem::writeFile(m_home->filePath(QStringLiteral(".config/user-dirs.dirs")).toUtf8(),
                              u8"XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n"));
    QVERIFY(QDir().mkpath(onDisk(QString::fromUtf8(u8"~/文档/xwechat_files/wxid_z/msg"))));
    QVERIFY(QDir().mkpath(onDisk(QStringLiteral("~/Documents/xwechat_files/wxid_d/msg"))));
    compareFound(selectVersion().getAllPath(),
                 {stored(QStringLiteral("~/Documents/xwechat_files/wxid_d")),
                  stored(QString::fromUtf8(u8"~/文档/xwechat_files/wxid_z"))});
}

// A folder picked by hand: a data folder of either kind, an account folder
// itself, or the folder that holds the data folders.
void TestDiscovery::pickedFolder_data()
{
    QTest::addColumn<QStringList>("folders"); // below the picked folder's parent
    QTest::addColumn<QString>("picked"); // below that parent too
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QStringList>("expected"); // each after the picked path as given

    QTest::newRow("4.x data folder")
        << rowList({"x/all_users/config", "x/wxid_a/db_storage", "x/someone_ba4b/msg",
                    "x/Backup/msg", "x/WMPF/x", "x/other/resource"})
        << "x" << true << rowList({"\\wxid_a", "\\someone_ba4b"});
    QTest::newRow("4.x data folder without all_users")
        << rowList({"x/wxid_a/msg"}) << "x" << true << rowList({"\\wxid_a"});
    QTest::newRow("4.x data folder with all_users alone")
        << rowList({"x/all_users"}) << "x" << true << QStringList();
    QTest::newRow("classic account folder")
        << rowList({"WeChat Files/wxid_c/FileStorage/Image"}) << "WeChat Files/wxid_c" << true
        << QStringList {QString()};
    QTest::newRow("classic account folder with the old Image folder")
        << rowList({"acct/Image/Image"}) << "acct" << true << QStringList {QString()};
    QTest::newRow("classic account folder with two old flat folders")
        << rowList({"acct/Files", "acct/Video"}) << "acct" << true << QStringList {QString()};
    QTest::newRow("one folder named Files is no account")
        << rowList({"acct/Files"}) << "acct" << false << QStringList();
    QTest::newRow("4.x account folder")
        << rowList({"xwechat_files/wxid_a/db_storage", "xwechat_files/wxid_a/msg"})
        << "xwechat_files/wxid_a" << true << QStringList {QString()};
    QTest::newRow("4.x account folder, given with a final slash")
        << rowList({"wxid_a/msg"}) << "wxid_a/" << true << rowList({"<-1"});
    QTest::newRow("parent of both trees")
        << rowList({"Documents/WeChat Files/All Users", "Documents/WeChat Files/acct",
                    "Documents/xwechat_files/wxid_a/msg", "Documents/xwechat_files/WMPF"})
        << "Documents" << true << rowList({"\\WeChat Files\\acct", "\\xwechat_files\\wxid_a"});
    QTest::newRow("parent of the 4.x tree, given with a final slash")
        << rowList({"Documents/xwechat_files/wxid_a/msg"}) << "Documents/" << true
        << rowList({"xwechat_files\\wxid_a"});
    QTest::newRow("plain folder") << rowList({"Documents/notes", "Documents/Videos"}) << "Documents"
                                  << false << QStringList();
}

void TestDiscovery::pickedFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, picked);
    QFETCH(bool, recognised);
    QFETCH(QStringList, expected);

    const QString root = m_elsewhere->path() + QLatin1Char('/');
    for (const QString &folder : qAsConst(folders))
        QVERIFY(QDir().mkpath(root + folder));
    const QString given = root + picked;
    const std::optional<PickedAccounts> found = accountsIn(given);
    QCOMPARE(check_dir(given), recognised ? 0 : 1);
    QCOMPARE(bool(found), recognised);
    if (!found)
        return;
    QStringList paths;
    for (const QString &suffix : qAsConst(expected))
        paths << (suffix == QLatin1String("<-1") ? given.chopped(1) : given + suffix);
    QCOMPARE(found->names.size(), found->paths.size());
    for (int i = 0; i < found->paths.size(); ++i)
        QCOMPARE(StoredPath::components(found->paths[i]).last(), found->names[i]);
    QStringList sorted = found->paths;
    sorted.sort();
    paths.sort();
    QCOMPARE(sorted, paths);
}

// Windows knows where the user's folders are; elsewhere there is no such
// notion, but the native client's home.
void TestDiscovery::documentsOfThisSystem()
{
    const QStringList folders {KnownPlaces::documents(), KnownPlaces::profile(),
                               KnownPlaces::roamingAppData()};
#ifdef Q_OS_WIN
    // In Windows form, as the stored paths are; they need not exist (Wine's
    // lead into the home the prefix was made in).
    for (const QString &folder : folders) {
        QVERIFY2(folder.size() > 3 && folder.at(1) == QLatin1Char(':')
                     && folder.at(2) == QLatin1Char('\\') && !folder.contains(QLatin1Char('/')),
                 qPrintable(folder));
    }
    QVERIFY(KnownPlaces::documents() != KnownPlaces::profile());
    QVERIFY(KnownPlaces::nativeHome().isEmpty());
#else
    QCOMPARE(folders, (QStringList {QString(), QString(), QString()}));
    QVERIFY(!KnownPlaces::wechatFileSavePath());
    QCOMPARE(KnownPlaces::nativeHome(), m_home->path());
#endif
}

void TestDiscovery::loginName_data()
{
    QTest::addColumn<QStringList>("values"); // LOGNAME, USER, LNAME, USERNAME; "-" unset
    QTest::addColumn<QString>("login");
    QTest::newRow("LOGNAME first") << list("a,b,c,d", Qt::KeepEmptyParts) << "a";
    QTest::newRow("empty LOGNAME skipped") << list(",b,c,d", Qt::KeepEmptyParts) << "b";
    QTest::newRow("unset ones skipped") << list("-,-,c,d", Qt::KeepEmptyParts) << "c";
    QTest::newRow("USERNAME last") << list(",-,,d", Qt::KeepEmptyParts) << "d";
}

void TestDiscovery::loginName()
{
    QFETCH(QStringList, values);
    QFETCH(QString, login);
    for (int i = 0; i < 4; ++i) {
        if (values[i] == QLatin1String("-"))
            qunsetenv(loginVariables[i]);
        else
            qputenv(loginVariables[i], values[i].toUtf8());
    }
    QCOMPARE(selectVersion::loginName(), login);

    // The candidates are built from that name.
    const QString native = usersFolder(m_prefix) + QLatin1Char('/') + login
        + QStringLiteral("/Documents/WeChat Files/acct");
    QVERIFY(QDir().mkpath(native));
    QCOMPARE(selectVersion().getAllPath().second, QStringList {QStringLiteral("acct")});
}

void TestDiscovery::noLoginName()
{
    qputenv("LOGNAME", QByteArray());
    qunsetenv("USER");
    qputenv("USERNAME", QByteArray());
    QVERIFY_EXCEPTION_THROWN(selectVersion().getAllPath(), Error);
}

void TestDiscovery::unlistableCandidate_data()
{
    QTest::addColumn<bool>("inParent");
    QTest::addColumn<bool>("otherPlace");
    // It exists, so it is the data folder, and it cannot be listed.
    QTest::newRow("plain file at the data folder") << false << false;
    // Whether the data folder is there cannot be told: not a missing one.
    QTest::newRow("plain file at its parent") << true << false;
    // One broken place must not hide the accounts of another.
    QTest::newRow("plain file at the data folder, accounts elsewhere") << false << true;
    QTest::newRow("plain file at its parent, accounts elsewhere") << true << true;
}

// A plain file where the first data folder or its parent should be is an
// error, not a place without the client, when no other place has an account
// (this holds for root too); the accounts of another place are listed.
void TestDiscovery::unlistableCandidate()
{
    QFETCH(bool, inParent);
    QFETCH(bool, otherPlace);
    const QString first = candidateFolder(m_prefix, 0);
    const QString plain = inParent ? QFileInfo(first).path() : first;
    QVERIFY(QDir().mkpath(QFileInfo(plain).path()));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (!otherPlace) {
        QVERIFY_EXCEPTION_THROWN(selectVersion().getAllPath(), Error);
        return;
    }
    QVERIFY(
        populate(candidateFolder(m_prefix, 1), {QStringLiteral("d:acct")}, m_elsewhere->path()));
    const std::pair<QStringList, QStringList> found = selectVersion().getAllPath();
    QCOMPARE(found.second, QStringList {QStringLiteral("acct")});
}

void TestDiscovery::checkDir_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("windowsForm"); // pass the folder as C:\... under the prefix
    QTest::addColumn<int>("result");
    QTest::newRow("file named Applet") << list("f:Applet") << false << 0;
    QTest::newRow("folder named All Users") << list("d:All Users,d:x") << false << 0;
    QTest::newRow("file named All Users") << list("f:All Users") << false << 0;
    if (TestSystem::hasSymbolicLinks())
        QTest::newRow("link named Applet") << list("ld:Applet") << false << 0;
    QTest::newRow("empty folder") << QStringList() << false << 1;
    QTest::newRow("accounts only") << list("d:wxid_a,d:wxid_b") << false << 1;
    QTest::newRow("other letter case") << list("d:applet,d:ALL USERS") << false << 1;
    QTest::newRow("longer names") << list("f:Applet.txt,d:All Users 2") << false << 1;
    QTest::newRow("Windows form") << list("d:Applet") << true << 0;
}

void TestDiscovery::checkDir()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, windowsForm);
    QFETCH(int, result);
    const QString folder = usersFolder(m_prefix) + QStringLiteral("/tester/Picked Folder");
    QVERIFY(populate(folder, entries, m_elsewhere->path()));
    const QString given = windowsForm ? QStringLiteral("C:\\Users\\tester\\Picked Folder") : folder;
    QCOMPARE(check_dir(given), result);
}

void TestDiscovery::checkDirUnlistable()
{
    const QString file = m_home->filePath(QStringLiteral("plain"));
    QVERIFY(populate(m_home->path(), {QStringLiteral("f:plain")}, m_elsewhere->path()));
    QVERIFY_EXCEPTION_THROWN(check_dir(file), Error);
    QVERIFY_EXCEPTION_THROWN(check_dir(m_home->filePath(QStringLiteral("missing"))), Error);
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
