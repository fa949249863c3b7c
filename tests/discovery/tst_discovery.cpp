#include <QtTest>

#include "documentsfolder.h"
#include "error.h"
#include "selectversion.h"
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
    QTest::addColumn<int>("found"); // the candidate expected, -1 for none
    QTest::addColumn<QStringList>("names"); // in any order

    const QStringList missing {QStringLiteral("missing")};

    QTest::newRow("no candidate") << missing << missing << missing << -1 << QStringList();
    QTest::newRow("first, markers dropped") << list("d:wxid_a,d:All Users,d:Applet,d:wxid_b")
                                            << missing << missing << 0 << list("wxid_a,wxid_b");
    QTest::newRow("only the second") << missing << list("d:acct") << missing << 1 << list("acct");
    QTest::newRow("only the third") << missing << missing << list("d:acct") << 2 << list("acct");
    QTest::newRow("first holds only the markers")
        << list("d:All Users,f:Applet") << list("d:later") << list("d:later") << 0 << QStringList();
    QTest::newRow("first empty, later ones not tried")
        << QStringList() << list("d:later") << missing << 0 << QStringList();
    QTest::newRow("plain file beside accounts")
        << list("d:a,f:notes.txt,d:c") << missing << missing << 0 << list("a,c");
    if (TestSystem::hasSymbolicLinks()) {
        QTest::newRow("link to a folder counts")
            << list("l:linked,d:real") << missing << missing << 0 << list("linked,real");
        QTest::newRow("links to a file or nowhere do not")
            << list("lf:file,ld:dangling,d:real") << missing << missing << 0 << list("real");
    }
    QTest::newRow("markers match letter case exactly")
        << list("d:all users,d:APPLET,d:Applet ") << missing << missing << 0
        << list("all users,APPLET,Applet ");
    QTest::newRow("non-ASCII and blank names")
        << list(u8"d:张三,d:wxid 1") << missing << missing << 0 << list(u8"张三,wxid 1");
}

void TestDiscovery::getAllPath()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, third);
    QFETCH(int, found);
    QFETCH(QStringList, names);

    const QList<QStringList> candidates {first, second, third};
    for (int i = 0; i < 3; ++i) {
        if (candidates[i] != QStringList {QStringLiteral("missing")})
            QVERIFY(populate(candidateFolder(m_prefix, i), candidates[i], m_elsewhere->path()));
    }

    const auto [paths, accounts] = selectVersion().getAllPath();
    QCOMPARE(paths.size(), accounts.size());
    QStringList sorted = accounts;
    sorted.sort();
    names.sort();
    QCOMPARE(sorted, names);
    if (found < 0)
        return;
    const QString dataFolder = selectVersion::candidates(QStringLiteral("tester"))[found];
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(paths[i], dataFolder + QLatin1Char('\\') + accounts[i]);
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

// The user's real Documents folder, asked only when the fixed places found
// nothing; here a folder of the test stands for it.
void TestDiscovery::movedDocuments_data()
{
    QTest::addColumn<QString>("fixed"); // accounts in the first fixed place; "-" none there
    QTest::addColumn<QString>("documents"); // accounts in Documents; "-" no data folder
    QTest::addColumn<QString>("answer"); // the lookup's answer: "docs", "docs\\" or ""
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("from"); // "fixed", "docs" or "" for nothing found
    QTest::addColumn<QString>("names");

    QTest::newRow("moved Documents found") << "-"
                                           << "d:acct,d:Applet"
                                           << "docs" << true << "docs"
                                           << "acct";
    QTest::newRow("trailing separator") << "-"
                                        << "d:acct"
                                        << "docs\\" << true << "docs"
                                        << "acct";
    QTest::newRow("fixed place first, Documents not asked") << "d:first"
                                                            << "d:second"
                                                            << "docs" << false << "fixed"
                                                            << "first";
    QTest::newRow("empty fixed place still wins") << ""
                                                  << "d:second"
                                                  << "docs" << false << "fixed"
                                                  << "";
    QTest::newRow("no data folder in Documents") << "-"
                                                 << "-"
                                                 << "docs" << true << ""
                                                 << "";
    QTest::newRow("Documents unknown") << "-"
                                       << "d:acct"
                                       << "" << true << ""
                                       << "";
}

void TestDiscovery::movedDocuments()
{
    QFETCH(QString, fixed);
    QFETCH(QString, documents);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QString, from);
    QFETCH(QString, names);

    const QString docs = QDir::toNativeSeparators(m_elsewhere->filePath(QStringLiteral("Docs")));
    QVERIFY(QDir().mkpath(docs));
    if (fixed != QLatin1String("-"))
        QVERIFY(populate(candidateFolder(m_prefix, 0), list(qPrintable(fixed)), docs));
    if (documents != QLatin1String("-")) {
        QVERIFY(populate(docs + QStringLiteral("/WeChat Files"), list(qPrintable(documents)),
                         m_elsewhere->path()));
    }

    int calls = 0;
    const selectVersion discovery([&] {
        ++calls;
        return answer.isEmpty() ? QString() : QString(answer).replace(QStringLiteral("docs"), docs);
    });
    const auto [paths, accounts] = discovery.getAllPath();
    QCOMPARE(calls > 0, asked);
    QCOMPARE(accounts, list(qPrintable(names)));
    const QString dataFolder = from == QLatin1String("docs")
        ? docs + QStringLiteral("\\WeChat Files")
        : selectVersion::candidates(QStringLiteral("tester")).first();
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(paths[i], dataFolder + QLatin1Char('\\') + accounts[i]);
}

// Windows knows where Documents is; elsewhere there is no such notion.
void TestDiscovery::documentsOfThisSystem()
{
    const QString documents = documentsFolder();
#ifdef Q_OS_WIN
    // In Windows form, as the stored paths are; it need not exist (Wine's
    // leads into the home the prefix was made in).
    QVERIFY2(documents.size() > 3 && documents.at(1) == QLatin1Char(':')
                 && documents.at(2) == QLatin1Char('\\') && !documents.contains(QLatin1Char('/')),
             qPrintable(documents));
#else
    QVERIFY(documents.isEmpty());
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
    // It exists, so it is the data folder, and it cannot be listed.
    QTest::newRow("plain file at the data folder") << false;
    // Whether the data folder is there cannot be told: not a missing one.
    QTest::newRow("plain file at its parent") << true;
}

// A plain file where the first data folder or its parent should be is an
// error, not a place to pass over (this holds for root too).
void TestDiscovery::unlistableCandidate()
{
    QFETCH(bool, inParent);
    const QString first = candidateFolder(m_prefix, 0);
    const QString plain = inParent ? QFileInfo(first).path() : first;
    QVERIFY(QDir().mkpath(QFileInfo(plain).path()));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(
        populate(candidateFolder(m_prefix, 1), {QStringLiteral("d:acct")}, m_elsewhere->path()));
    QVERIFY_EXCEPTION_THROWN(selectVersion().getAllPath(), Error);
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
