#include <QtTest>

#include "storedpath.h"

// Stored paths on Windows: native already, only the separators change.
class TestStoredPathWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toNative_data();
    void toNative();
};

void TestStoredPathWindows::toNative_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes") << "C:\\a\\b"
                                 << "C:\\a\\b";
    QTest::newRow("slashes") << "C:/a/b"
                             << "C:\\a\\b";
    QTest::newRow("mixed and repeated") << "C:\\\\a//\\b\\"
                                        << "C:\\a\\b";
    QTest::newRow("letter case kept") << "c:\\Users\\TESTER"
                                      << "c:\\Users\\TESTER";
    // "C:" alone would mean the current folder of drive C.
    QTest::newRow("drive alone is its root") << "C:"
                                             << "C:\\";
    QTest::newRow("drive root") << "C:/"
                                << "C:\\";
    QTest::newRow("other drive") << "D:/WeChat Files"
                                 << "D:\\WeChat Files";
    QTest::newRow("rooted, no drive") << "/data//x"
                                      << "\\data\\x";
    // A network share keeps both of its leading separators.
    QTest::newRow("share") << "\\\\nas\\home\\WeChat Files\\wxid_a"
                           << "\\\\nas\\home\\WeChat Files\\wxid_a";
    QTest::newRow("share with slashes") << "//nas/home//WeChat Files/"
                                        << "\\\\nas\\home\\WeChat Files";
    QTest::newRow("share, separators mixed") << "\\/nas\\home"
                                             << "\\\\nas\\home";
    QTest::newRow("relative") << "x/y"
                              << "x\\y";
    QTest::newRow("Chinese names") << u8"C:/Users/张三/Documents" << u8"C:\\Users\\张三\\Documents";
}

void TestStoredPathWindows::toNative()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(StoredPath::toNative(stored), expected);
}

QTEST_GUILESS_MAIN(TestStoredPathWindows)
#include "tst_storedpath_windows.moc"
