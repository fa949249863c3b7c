#include <QtTest>

#include "storedpath.h"

class TestStoredPathWine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toNative_data();
    void toNative();
};

void TestStoredPathWine::toNative_data()
{
    QTest::addColumn<QString>("prefix"); // "set", "empty" or "unset"
    QTest::addColumn<QStringList>("folders"); // made under the Wine prefix first
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected"); // <prefix> and <home> are filled in

    const QStringList none;
    QTest::newRow("backslashes") << "set" << none << "C:\\a\\b"
                                 << "<prefix>/drive_c/a/b";
    QTest::newRow("slashes") << "set" << none << "C:/a/b"
                             << "<prefix>/drive_c/a/b";
    QTest::newRow("mixed") << "set" << none << "C:\\a/b"
                           << "<prefix>/drive_c/a/b";
    QTest::newRow("repeated separators") << "set" << none << "C:\\\\a//\\b\\"
                                         << "<prefix>/drive_c/a/b";
    QTest::newRow("lower-case drive") << "set" << none << "c:\\a"
                                      << "<prefix>/drive_c/a";
    QTest::newRow("drive alone") << "set" << none << "C:"
                                 << "<prefix>/drive_c";
    QTest::newRow("drive root") << "set" << none << "C:\\"
                                << "<prefix>/drive_c";
    QTest::newRow("other drive") << "set" << none << "D:\\data"
                                 << "<prefix>/dosdevices/d:/data";
    QTest::newRow("Users finds Wine's users")
        << "set" << QStringList {QStringLiteral("drive_c/users/tester/Documents")}
        << "C:\\Users\\tester\\DOCUMENTS\\WeChat Files"
        << "<prefix>/drive_c/users/tester/Documents/WeChat Files";
    QTest::newRow("exact name wins")
        << "set" << QStringList {QStringLiteral("drive_c/users"), QStringLiteral("drive_c/Users")}
        << "C:\\Users\\x"
        << "<prefix>/drive_c/Users/x";
    QTest::newRow("missing component kept as written")
        << "set" << QStringList {QStringLiteral("drive_c/users")} << "C:\\Users\\Nobody\\x"
        << "<prefix>/drive_c/users/Nobody/x";
    QTest::newRow("unset prefix is ~/.wine") << "unset" << none << "C:\\a"
                                             << "<home>/.wine/drive_c/a";
    QTest::newRow("empty prefix is ~/.wine") << "empty" << none << "C:\\a"
                                             << "<home>/.wine/drive_c/a";
    QTest::newRow("no drive letter, absolute") << "set" << none << "/srv//x\\y"
                                               << "/srv/x/y";
    QTest::newRow("no drive letter, relative") << "set" << none << "x\\y"
                                               << "x/y";
    QTest::newRow("digit is no drive letter") << "set" << none << "1:\\x"
                                              << "1:/x";
    QTest::newRow("colon later is no drive letter") << "set" << none << "ab:\\x"
                                                    << "ab:/x";
    // The native client's folders are stored natively, where a name may
    // hold a backslash.
    QTest::newRow("native path naming something as it stands")
        << "set" << QStringList {QStringLiteral("xwechat_files/wxid\\a")}
        << "<prefix>/xwechat_files/wxid\\a"
        << "<prefix>/xwechat_files/wxid\\a";
    QTest::newRow("native path naming nothing as it stands")
        << "set" << QStringList {QStringLiteral("xwechat_files/wxid/a")}
        << "<prefix>/xwechat_files/wxid\\a"
        << "<prefix>/xwechat_files/wxid/a";
}

void TestStoredPathWine::toNative()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, folders);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    QTemporaryDir home;
    QTemporaryDir wine;
    qputenv("HOME", home.path().toUtf8());
    if (prefix == QLatin1String("set"))
        qputenv("WINEPREFIX", wine.path().toUtf8());
    else if (prefix == QLatin1String("empty"))
        qputenv("WINEPREFIX", QByteArray());
    else
        qunsetenv("WINEPREFIX");
    for (const QString &folder : qAsConst(folders))
        QVERIFY(QDir(wine.path()).mkpath(folder));

    stored.replace(QLatin1String("<prefix>"), wine.path());
    expected.replace(QLatin1String("<prefix>"), wine.path());
    expected.replace(QLatin1String("<home>"), home.path());
    QCOMPARE(StoredPath::toNative(stored), expected);
}

QTEST_GUILESS_MAIN(TestStoredPathWine)
#include "tst_storedpath_wine.moc"
