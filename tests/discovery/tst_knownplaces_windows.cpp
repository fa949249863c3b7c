// windows.h first: the registry's declarations need its types.
#include <windows.h>

#include <QtTest>

#include "knownplaces.h"

namespace {

const wchar_t *const clientKey = L"Software\\Tencent\\WeChat";
const wchar_t *const valueName = L"FileSavePath";

// The registry is a user's own on Windows itself: only Wine's, in the
// test's own prefix, may be written.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool setValue(DWORD type, const QByteArray &data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, clientKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        return false;
    const LONG result
        = RegSetValueExW(key, valueName, 0, type, reinterpret_cast<const BYTE *>(data.constData()),
                         DWORD(data.size()));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// A registry string: UTF-16 with its final null.
QByteArray wide(const QString &text)
{
    const std::wstring value = text.toStdWString();
    return QByteArray(reinterpret_cast<const char *>(value.c_str()),
                      int((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

// The 3.x client's note of a moved data folder, read from the registry.
class TestKnownPlacesWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fileSavePath_data();
    void fileSavePath();
};

void TestKnownPlacesWindows::init()
{
    if (!underWine())
        QSKIP("writes the registry: only in Wine's prefix of the test");
}

void TestKnownPlacesWindows::cleanup()
{
    if (!underWine())
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, clientKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, valueName);
        RegCloseKey(key);
    }
}

void TestKnownPlacesWindows::fileSavePath_data()
{
    QTest::addColumn<int>("type"); // -1: no value at all
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing") << -1 << QByteArray() << false << QString();
    QTest::newRow("a folder") << int(REG_SZ) << wide(QStringLiteral("D:\\WeChat Data")) << true
                              << QStringLiteral("D:\\WeChat Data");
    QTest::newRow("Documents") << int(REG_SZ) << wide(QStringLiteral("MyDocument:")) << true
                               << QStringLiteral("MyDocument:");
    QTest::newRow("non-ASCII") << int(REG_SZ) << wide(QStringLiteral(u"D:\\微信")) << true
                               << QStringLiteral(u"D:\\微信");
    QTest::newRow("expanded") << int(REG_EXPAND_SZ) << wide(QStringLiteral("%SystemDrive%\\Data"))
                              << true << QStringLiteral("C:\\Data");
    QTest::newRow("no string") << int(REG_DWORD) << QByteArray(4, '\1') << false << QString();
}

void TestKnownPlacesWindows::fileSavePath()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    if (type >= 0)
        QVERIFY(setValue(DWORD(type), data));
    const std::optional<QString> value = KnownPlaces::wechatFileSavePath();
    QCOMPARE(bool(value), found);
    if (value)
        QCOMPARE(*value, expected);
}

QTEST_GUILESS_MAIN(TestKnownPlacesWindows)
#include "tst_knownplaces_windows.moc"
