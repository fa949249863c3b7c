#include <chrono>
#include <future>
#include <limits>

#include <QtTest>

#include "accountsettings.h"
#include "configfile.h"
#include "error.h"
#include "programfiles.h"
#include "testsystem.h"
#include "wholenumber.h"

Q_DECLARE_METATYPE(Document)

namespace {

QByteArray writtenBytes(const Document &document)
{
    return QByteArray::fromStdString(ConfigFile::writtenForm(document));
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Document discoveredExample()
{
    Document document = Document::object();
    document["data_dir"] = Document::array({"C:\\Users\\user1\\Documents\\WeChat Files\\acct1"});
    document["users"] = Document::array({ConfigFile::discoveredRecord("acct1")});
    return document;
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writtenForm_data();
    void writtenForm();
    void writtenFormRefuses_data();
    void writtenFormRefuses();
    void read_data();
    void read();
    void readRefuses_data();
    void readRefuses();
    void readRefusesAt_data();
    void readRefusesAt();
    void readMissingFile();
    void readRefusesNonRegular_data();
    void readRefusesNonRegular();
    void writeReplacesWholeContent();
    void nonAsciiRoundTrip();
    void mixedAges();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void exists();
    void location_data();
    void location();
    void existingUserConfig();
    void existingUserConfigRefuses_data();
    void existingUserConfigRefuses();
    void truth_data();
    void truth();
    void accountsForCleaning_data();
    void accountsForCleaning();
    void shownSettings_data();
    void shownSettings();
};

void TestConfigFile::writtenForm_data()
{
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("file made by discovery")
        << discoveredExample()
        << QByteArray(R"({"data_dir": ["C:\\Users\\user1\\Documents\\WeChat Files\\acct1"], )"
                      R"("users": [{"wechat_id": "acct1", "clean_days": 365, "is_clean": false, )"
                      R"("clean_pic_cache": true, "clean_file": false, "clean_pic": true, )"
                      R"("clean_video": true, "is_timer": true, "timer": "0h"}]})");
    QTest::newRow("record from a picked folder")
        << ConfigFile::pickedRecord("wxid_1")
        << QByteArray(R"({"wechat_id": "wxid_1", "clean_days": "365", "is_clean": false, )"
                      R"("clean_pic_cache": true, "clean_file": false, "clean_pic": true, )"
                      R"("clean_video": true, "is_timer": true, "timer": "0h"})");
    QTest::newRow("Chinese path") << Document::array({u8"C:\\用户\\文档"})
                                  << QByteArray(R"(["C:\\\u7528\u6237\\\u6587\u6863"])");
    QTest::newRow("astral characters")
        << Document::array({u8"😀𝟏"}) << QByteArray(R"(["\ud83d\ude00\ud835\udfcf"])");
    QTest::newRow("named control characters")
        << Document::array({"\b\f\n\r\t"}) << QByteArray(R"(["\b\f\n\r\t"])");
    QTest::newRow("other control characters")
        << Document::array({std::string("\x00\x01\x1b\x1f", 4)})
        << QByteArray(R"(["\u0000\u0001\u001b\u001f"])");
    QTest::newRow("DEL") << Document::array({"a\x7f"}) << QByteArray(R"(["a\u007f"])");
    QTest::newRow("slash, quote, backslash")
        << Document::array({"C:/a\\b\"c"}) << QByteArray(R"(["C:/a\\b\"c"])");
    QTest::newRow("printable ASCII unescaped")
        << Document::array({" !#$%&'()*+,-.:;<=>?@[]^_`{|}~"})
        << QByteArray(R"([" !#$%&'()*+,-.:;<=>?@[]^_`{|}~"])");
    QTest::newRow("escaped keys") << Document::object({{u8"键\n", 1}})
                                  << QByteArray(R"({"\u952e\n": 1})");
    QTest::newRow("empty containers")
        << Document::object({{"a", Document::array()}, {"b", Document::object()}})
        << QByteArray(R"({"a": [], "b": {}})");
    QTest::newRow("empty document") << Document::object() << QByteArray("{}");
    QTest::newRow("nesting") << Document::parse(R"([[1, [2]], {"a": {"b": null}}])")
                             << QByteArray(R"([[1, [2]], {"a": {"b": null}}])");
    QTest::newRow("integers") << Document::array(
        {0, -5, std::numeric_limits<qint64>::min(), std::numeric_limits<quint64>::max()})
                              << QByteArray("[0, -5, -9223372036854775808, 18446744073709551615]");
    QTest::newRow("floats as Python writes them")
        << Document::array({365.5, 1e16, 1e15, 1e-5, 0.0001, -0.0, 100000.0, 0.1, 1.5e300, 5e-324,
                            123456.789, -2.5e-7})
        << QByteArray("[365.5, 1e+16, 1000000000000000.0, 1e-05, 0.0001, -0.0, 100000.0, 0.1, "
                      "1.5e+300, 5e-324, 123456.789, -2.5e-07]");
}

void TestConfigFile::writtenForm()
{
    QFETCH(Document, document);
    QFETCH(QByteArray, expected);
    QCOMPARE(writtenBytes(document), expected);
}

void TestConfigFile::writtenFormRefuses_data()
{
    QTest::addColumn<Document>("document");
    QTest::newRow("string not UTF-8") << Document::array({"\xff"});
    QTest::newRow("key not UTF-8") << Document::object({{"\xc3", 1}});
    QTest::newRow("NaN") << Document::array({std::numeric_limits<double>::quiet_NaN()});
    QTest::newRow("infinity") << Document::array({std::numeric_limits<double>::infinity()});
    QTest::newRow("binary") << Document(Document::binary({1, 2}));
}

void TestConfigFile::writtenFormRefuses()
{
    QFETCH(Document, document);
    QVERIFY_EXCEPTION_THROWN(ConfigFile::writtenForm(document), Error);
}

void TestConfigFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("other member order")
        << QByteArray(R"({"users": [{"clean_days": "30", "wechat_id": "a"}], "data_dir": []})")
        << QByteArray(R"({"users": [{"clean_days": "30", "wechat_id": "a"}], "data_dir": []})");
    QTest::newRow("extra members")
        << QByteArray(R"({"data_dir": [], "users": [{"wechat_id": "a", "note": [1]}], "v": 2})")
        << QByteArray(R"({"data_dir": [], "users": [{"wechat_id": "a", "note": [1]}], "v": 2})");
    QTest::newRow("duplicate: later value at the first place")
        << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << QByteArray(R"({"a": 3, "b": 2})");
    QTest::newRow("duplicate inside a record")
        << QByteArray(R"({"users": [{"is_clean": true, "wechat_id": "x", "is_clean": false}]})")
        << QByteArray(R"({"users": [{"is_clean": false, "wechat_id": "x"}]})");
    QTest::newRow("pretty-printed") << QByteArray("{\n  \"a\" : [ 1 ,\r\n 2 ] ,\t\"b\":{}\n}\n")
                                    << QByteArray(R"({"a": [1, 2], "b": {}})");
    QTest::newRow("raw UTF-8") << QByteArray(u8"{\"p\": \"C:/用户/😀\"}")
                               << QByteArray(R"({"p": "C:/\u7528\u6237/\ud83d\ude00"})");
    QTest::newRow("escaped input") << QByteArray(R"({"p": "\u7528\uD83D\uDE00\/\u0041"})")
                                   << QByteArray(R"({"p": "\u7528\ud83d\ude00/A"})");
    QTest::newRow("hand-written float")
        << QByteArray(R"({"clean_days": 365.5})") << QByteArray(R"({"clean_days": 365.5})");
    QTest::newRow("exponent reads as float")
        << QByteArray(R"({"n": 1E5})") << QByteArray(R"({"n": 100000.0})");
    QTest::newRow("integers beyond 64 bits digit for digit")
        << QByteArray(R"({"n": [123456789012345678901234567890, -9223372036854775809, )"
                      R"(18446744073709551616, 18446744073709551615]})")
        << QByteArray(R"({"n": [123456789012345678901234567890, -9223372036854775809, )"
                      R"(18446744073709551616, 18446744073709551615]})");
    QTest::newRow("numbers beyond a double as written")
        << QByteArray("{\"a\": 1e400, \"b\": [-2.5E+999,\n" + QByteArray(400, '9') + "]}")
        << QByteArray("{\"a\": 1e400, \"b\": [-2.5E+999, " + QByteArray(400, '9') + "]}");
    QTest::newRow("tiny number reads as zero")
        << QByteArray(R"({"n": 1e-400})") << QByteArray(R"({"n": 0.0})");
    QTest::newRow("byte-order mark later in a string")
        << QByteArray("{\"a\": \"\xEF\xBB\xBF\"}") << QByteArray(R"({"a": "\ufeff"})");
}

void TestConfigFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path, content));
    QCOMPARE(writtenBytes(ConfigFile::read(path)), written);
}

void TestConfigFile::readRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF{\"users\": []}") << QStringLiteral("byte-order mark");
    QTest::newRow("invalid byte in a string")
        << QByteArray("{\"a\": \"\xff\"}") << QStringLiteral("not valid UTF-8 at line 1, byte 7");
    QTest::newRow("invalid byte between values")
        << QByteArray("{\"a\": 1,\n\xc3 \"b\": 2}")
        << QStringLiteral("not valid UTF-8 at line 2, byte 9");
    QTest::newRow("invalid byte at the end")
        << QByteArray("{}\xe4\xb8") << QStringLiteral("not valid UTF-8 at line 1, byte 2");
    QTest::newRow("overlong slash")
        << QByteArray("{\"a\": \"\xc0\xaf\"}") << QStringLiteral("not valid UTF-8");
    QTest::newRow("encoded surrogate")
        << QByteArray("{\"a\": \"\xed\xa0\x80\"}") << QStringLiteral("not valid UTF-8");
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("{\"a\": \"\xf4\x90\x80\x80\"}") << QStringLiteral("not valid UTF-8");
    QTest::newRow("Latin-1 text") << QByteArray("{\"a\": \"caf\xe9\"}")
                                  << QStringLiteral("not valid UTF-8");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("not valid JSON");
    QTest::newRow("trailing comma")
        << QByteArray("{\"a\": 1,}") << QStringLiteral("not valid JSON at line 1");
    QTest::newRow("error on line 3")
        << QByteArray("{\n\"a\": 1,\n\"b\" 2}") << QStringLiteral("not valid JSON at line 3");
    QTest::newRow("second document") << QByteArray("{} {}") << QStringLiteral("not valid JSON");
    QTest::newRow("comment") << QByteArray("{/* x */}") << QStringLiteral("not valid JSON");
    QTest::newRow("single quotes") << QByteArray("{'a': 1}") << QStringLiteral("not valid JSON");
    QTest::newRow("raw line break in a string")
        << QByteArray("{\"a\": \"x\ny\"}") << QStringLiteral("not valid JSON");
    QTest::newRow("lone surrogate escape")
        << QByteArray(R"({"a": "\ud800"})") << QStringLiteral("not valid JSON");
    QTest::newRow("NaN literal") << QByteArray("{\"a\": NaN}") << QStringLiteral("not valid JSON");
    QTest::newRow("number beyond a double, then an error")
        << QByteArray("{\"a\": 1e400,\n\"b\" 2}") << QStringLiteral("not valid JSON at line 2");
    QTest::newRow("malformed number")
        << QByteArray("{\"a\": 1e400e}") << QStringLiteral("not valid JSON");
    QTest::newRow("array document") << QByteArray("[]") << QStringLiteral("not an object");
    QTest::newRow("nested too deep") << QByteArray(1001, '[') + QByteArray(1001, ']')
                                     << QStringLiteral("nested more than 1000 levels");
}

void TestConfigFile::readRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path, content));
    try {
        ConfigFile::read(path);
        QFAIL("read accepted the file");
    } catch (const Error &e) {
        const QString what = QString::fromUtf8(e.what());
        QVERIFY2(what.contains(message), qPrintable(what));
        QVERIFY2(what.contains(path), qPrintable(what));
    }
}

void TestConfigFile::readRefusesAt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column"); // 0 with the line: no one place

    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << 1 << 9;
    QTest::newRow("error on line 3") << QByteArray("{\n\"a\": 1,\n\"b\" 2}") << 3 << 5;
    // Counted in characters, as an editor shows them, not in bytes.
    QTest::newRow("after Chinese text") << QByteArray("{\n\"名字\" 2}") << 2 << 6;
    QTest::newRow("line ends in CR LF") << QByteArray("{\r\n\"a\": 1,}") << 2 << 8;
    QTest::newRow("cut short") << QByteArray("{\"users\": [") << 1 << 12;
    QTest::newRow("invalid byte") << QByteArray("{\"a\": 1,\n\xc3 \"b\": 2}") << 2 << 1;
    QTest::newRow("not an object") << QByteArray("[]") << 0 << 0;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << 0 << 0;
}

// Where the file breaks, for the windows to show.
void TestConfigFile::readRefusesAt()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(int, column);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path, content));
    try {
        ConfigFile::read(path);
        QFAIL("read accepted the file");
    } catch (const Error &e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.column(), column);
    }
}

void TestConfigFile::readMissingFile()
{
    QTemporaryDir dir;
    QVERIFY_EXCEPTION_THROWN(ConfigFile::read(dir.filePath(QStringLiteral("config.json"))), Error);
    QVERIFY_EXCEPTION_THROWN(ConfigFile::read(dir.path()), Error); // a folder
}

void TestConfigFile::readRefusesNonRegular_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("FIFO") << false;
    QTest::newRow("link to a FIFO") << true;
}

// Opening a FIFO for reading waits for a writer: the read must refuse it at
// once instead.
void TestConfigFile::readRefusesNonRegular()
{
    QFETCH(bool, throughLink);
    if (!TestSystem::hasFifos())
        QSKIP("no named pipes in the file system here");
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(TestSystem::makeFifo(QFile::encodeName(fifo)));
    QString path = fifo;
    if (throughLink) {
        path = dir.filePath(QStringLiteral("config.json"));
        QVERIFY(QFile::link(fifo, path));
    }

    auto reading = std::async(std::launch::async, [path]() -> QString {
        try {
            ConfigFile::read(path);
            return QStringLiteral("accepted");
        } catch (const Error &e) {
            return QString::fromUtf8(e.what());
        }
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        TestSystem::releaseFifoReader(QFile::encodeName(fifo));
        QFAIL("reading a FIFO blocked");
    }
    const QString message = reading.get();
    QVERIFY2(message.contains(QStringLiteral("not a regular file")), qPrintable(message));
}

void TestConfigFile::writeReplacesWholeContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path, QByteArray(10000, 'x')));
    const Document document = discoveredExample();
    ConfigFile::write(path, document);
    QCOMPARE(contentOf(path), writtenBytes(document));
    QVERIFY(!contentOf(path).endsWith('\n'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("config.json")});
}

void TestConfigFile::nonAsciiRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    Document document = Document::object();
    document["data_dir"] = Document::array({u8"C:\\Users\\张三\\Documents\\WeChat Files\\wxid_😀"});
    document["users"] = Document::array({ConfigFile::discoveredRecord(u8"wxid_😀")});
    ConfigFile::write(path, document);

    const QByteArray bytes = contentOf(path);
    for (const char byte : bytes)
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, bytes.constData());
    QCOMPARE(ConfigFile::read(path), document);
}

void TestConfigFile::mixedAges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path,
                R"({"users": [{"clean_days": 30}, {"clean_days": "30"}, )"
                R"({"clean_days": " +030 "}, {"clean_days": "0_30"}, {"clean_days": 30.7}]})"));
    const Document document = ConfigFile::read(path);
    QCOMPARE(document["users"].size(), std::size_t(5));
    for (const Document &record : document["users"])
        QCOMPARE(WholeNumber::fromJson(record["clean_days"]), std::optional<qint64>(30));
}

void TestConfigFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("disk full while writing") << QStringLiteral("limit");
    // Buffered until commit(); Qt 5's commit() alone would rename a truncated
    // file over the old one.
    QTest::newRow("disk full while flushing") << QStringLiteral("small");
    QTest::newRow("a folder stands at the path") << QStringLiteral("folder");
    QTest::newRow("parent is a plain file") << QStringLiteral("parent");
}

void TestConfigFile::failedWriteKeepsOldFile()
{
    QFETCH(QString, setup);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.json"));
    QString keptFile = path; // whose bytes must survive
    const QByteArray old("{\"old\": true}");
    // Larger than any buffer, so the failure shows in write() or commit().
    Document document = discoveredExample();
    if (setup != QLatin1String("small"))
        document["padding"] = std::string(100000, 'p');

    if (setup == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.json")));
        keptFile = path + QStringLiteral("/inside");
    } else if (setup == QLatin1String("parent")) {
        keptFile = dir.filePath(QStringLiteral("plain"));
        path = keptFile + QStringLiteral("/config.json");
    }
    QVERIFY(put(keptFile, old));
    const QStringList before
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    if (setup == QLatin1String("limit") || setup == QLatin1String("small")) {
        if (!TestSystem::FileSizeLimit::available())
            QSKIP("no cap on the size of a written file on this system");
        const TestSystem::FileSizeLimit limit(setup == QLatin1String("small") ? 16 : 1000);
        QVERIFY(limit.active());
        QVERIFY_EXCEPTION_THROWN(ConfigFile::write(path, document), Error);
    } else {
        QVERIFY_EXCEPTION_THROWN(ConfigFile::write(path, document), Error);
    }

    QCOMPARE(contentOf(keptFile), old);
    // No temporary file is left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
}

void TestConfigFile::exists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(!ConfigFile::exists(path));
    QVERIFY(put(path, "{}"));
    QVERIFY(ConfigFile::exists(path));
    QVERIFY(ConfigFile::exists(dir.path()));
    const QString link = dir.filePath(QStringLiteral("dangling"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));
    QVERIFY(ConfigFile::exists(link));
}

void TestConfigFile::location_data()
{
    QTest::addColumn<bool>("configThere");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("settingsBeside");
    QTest::addColumn<bool>("keptBeside");
    QTest::newRow("writable folder, no config.json") << false << true << true << true;
    QTest::newRow("writable folder, config.json") << true << true << true << true;
    // What is written as the program goes could not be kept there at all.
    QTest::newRow("read-only folder, config.json") << true << false << true << false;
    QTest::newRow("read-only folder, no config.json") << false << false << false << false;
}

// Beside the program when config.json is there or the folder takes a file
// (portable); else the user's own folder, made by the first write and read
// back by the same code.  The decision of a process holds for its life.
void TestConfigFile::location()
{
    QFETCH(bool, configThere);
    QFETCH(bool, folderWritable);
    QFETCH(bool, settingsBeside);
    QFETCH(bool, keptBeside);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Open to others, so that the read-only cases can be tried as nobody.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    const QString configHome = dir.filePath(QStringLiteral("home/.config"));
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    QCoreApplication::setApplicationName(QStringLiteral("chatsweep"));
    if (configThere)
        QVERIFY(TestSystem::writeFile(QFile::encodeName(program + QStringLiteral("/config.json")),
                                      "{}"));
    if (!folderWritable) {
        if (!TestSystem::hasModeBits())
            QSKIP("no mode bits to make a folder read-only with");
        QVERIFY(QFile::setPermissions(program, QFileDevice::Permissions(0x5555)));
    }

    // Modes do not stop root: then the folder is judged as nobody.
    const bool asNobody = !folderWritable && TestSystem::isRoot();
    if (asNobody && !TestSystem::setEffectiveUser(65534))
        QSKIP("cannot take the user id of nobody");
    const ProgramFiles files(program);
    const ProgramFiles &decided = ProgramFiles::of(program);
    if (asNobody)
        QVERIFY(TestSystem::setEffectiveUser(0));
    QFile::setPermissions(program, QFileDevice::Permissions(0x7755));

    const QString user = configHome + QStringLiteral("/chatsweep");
    const QString settings = settingsBeside ? program : user;
    const QString kept = keptBeside ? program : user;
    QCOMPARE(files.portable(), settingsBeside);
    QCOMPARE(files.settingsFolder(), settings);
    QCOMPARE(files.keptFolder(), kept);
    QCOMPARE(files.configFile(), settings + QStringLiteral("/config.json"));
    for (const QString &path :
         {files.cleanRecord(), files.lastRefusals(), files.history(), files.logFolder()})
        QCOMPARE(QFileInfo(path).absolutePath(), kept);
    // The probe leaves nothing behind.
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             configThere ? QStringList {QStringLiteral("config.json")} : QStringList());

    // Asked again for the same folder, now writable and by another name,
    // the process keeps its first answer.
    const ProgramFiles &again = ProgramFiles::of(program + QStringLiteral("/."));
    QCOMPARE(&again, &decided);
    QCOMPARE(again.configFile(), files.configFile());
    QCOMPARE(again.cleanRecord(), files.cleanRecord());

    const Document document = ConfigFile::emptyDocument();
    ConfigFile::write(files.configFile(), document);
    QCOMPARE(ConfigFile::read(files.configFile()), document);
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

void TestConfigFile::existingUserConfig()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(ConfigFile::existing_user_config(path).empty());
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(put(path,
                R"({"users": [{"wechat_id": "a", "clean_days": 1, "x": [1]},)"
                R"( {"wechat_id": "b", "clean_days": 2},)"
                R"( {"wechat_id": "a", "clean_days": 3, "y": null}]})"));
    const auto records = ConfigFile::existing_user_config(path);
    QCOMPARE(records.size(), std::size_t(2));
    QCOMPARE(writtenBytes(records.at("a")),
             QByteArray(R"({"wechat_id": "a", "clean_days": 3, "y": null})"));
    QCOMPARE(writtenBytes(records.at("b")), QByteArray(R"({"wechat_id": "b", "clean_days": 2})"));
}

void TestConfigFile::existingUserConfigRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no users") << QByteArray(R"({"data_dir": []})");
    QTest::newRow("users not a list") << QByteArray(R"({"users": {}})");
    QTest::newRow("record without wechat_id")
        << QByteArray(R"({"users": [{"wechat_id": "a"}, {}]})");
    QTest::newRow("record not an object") << QByteArray(R"({"users": ["a"]})");
    QTest::newRow("wechat_id not a string") << QByteArray(R"({"users": [{"wechat_id": 5}]})");
    QTest::newRow("not JSON") << QByteArray("{");
}

void TestConfigFile::existingUserConfigRefuses()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(put(path, content));
    QVERIFY_EXCEPTION_THROWN(ConfigFile::existing_user_config(path), Error);
}

void TestConfigFile::truth_data()
{
    QTest::addColumn<Document>("value");
    QTest::addColumn<bool>("set");

    QTest::newRow("false") << Document(false) << false;
    QTest::newRow("true") << Document(true) << true;
    QTest::newRow("zero") << Document(0) << false;
    QTest::newRow("unsigned zero") << Document(0U) << false;
    QTest::newRow("float zero") << Document(0.0) << false;
    QTest::newRow("negative float zero") << Document(-0.0) << false;
    QTest::newRow("one") << Document(1) << true;
    QTest::newRow("minus one") << Document(-1) << true;
    QTest::newRow("half") << Document(0.5) << true;
    QTest::newRow("NaN") << Document(std::nan("")) << true;
    QTest::newRow("empty string") << Document("") << false;
    QTest::newRow("string false") << Document("false") << true;
    QTest::newRow("string zero") << Document("0") << true;
    QTest::newRow("blank string") << Document(" ") << true;
    QTest::newRow("empty array") << Document::array() << false;
    QTest::newRow("array of zero") << Document::array({0}) << true;
    QTest::newRow("empty object") << Document::object() << false;
    QTest::newRow("object") << Document::object({{"a", 0}}) << true;
    QTest::newRow("null") << Document(nullptr) << false;
    QTest::newRow("integer beyond 64 bits")
        << ConfigFile::numberFromText("-123456789012345678901234567890") << true;
}

void TestConfigFile::truth()
{
    QFETCH(Document, value);
    QFETCH(bool, set);
    QCOMPARE(isSet(value), set);
}

namespace {

// Each account as "position on|off", and for an enabled one its folder, age
// and categories (c, f, p, v, or - where unset).
QString described(const std::vector<AccountSettings> &accounts)
{
    QStringList parts;
    for (const AccountSettings &a : accounts) {
        QString part = QStringLiteral("%1 %2")
                           .arg(a.position)
                           .arg(a.enabled ? QStringLiteral("on") : QStringLiteral("off"));
        if (a.enabled) {
            part += QStringLiteral(" %1 %2 %3%4%5%6")
                        .arg(a.folder)
                        .arg(a.ageDays)
                        .arg(QLatin1Char(a.pictureCache ? 'c' : '-'))
                        .arg(QLatin1Char(a.files ? 'f' : '-'))
                        .arg(QLatin1Char(a.pictures ? 'p' : '-'))
                        .arg(QLatin1Char(a.videos ? 'v' : '-'));
            if (!a.refusal.empty())
                part += QStringLiteral(" refused: ") + QString::fromStdString(a.refusal);
        }
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

// What a clean needs of each record, and no more; an error names the member
// and the account.
void TestConfigFile::accountsForCleaning_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("accounts"); // described(), or empty when it fails
    QTest::addColumn<QString>("error"); // the message, when it fails

    const QByteArray a = R"({"wechat_id": "a", "clean_days": 30, "is_clean": true,)"
                         R"( "clean_pic_cache": true, "clean_file": false, "clean_pic": 1,)"
                         R"( "clean_video": "no"})";
    auto row = [](const char *name, const QByteArray &json, const char *accounts,
                  const char *error = "") {
        QTest::newRow(name) << json << QString::fromUtf8(accounts) << QString::fromUtf8(error);
    };
    row("enabled, flags by the truth rule", R"({"data_dir": ["C:\\d\\x"], "users": [)" + a + "]}",
        "0 on C:\\d\\x 30 c-pv");
    row("days as text with blanks, sign and zeros",
        R"({"data_dir": ["/d/x"], "users": [{"is_clean": true, "clean_days": " +030 ",)"
        R"( "clean_pic_cache": 0, "clean_file": [1], "clean_pic": {}, "clean_video": null}]})",
        "0 on /d/x 30 -f--");
    row("disabled record needs nothing else", R"({"users": [{"is_clean": false}]})", "0 off");
    row("disabled records beyond data_dir",
        R"({"data_dir": ["/d/x"], "users": [)" + a
            + R"(, {"is_clean": 0, "clean_days": "x"}, {"is_clean": ""}]})",
        "0 on /d/x 30 c-pv; 1 off; 2 off");
    row("disabled record in the middle keeps the pairing",
        R"({"data_dir": ["/d/x", "/d/y", "/d/z"], "users": [{"is_clean": []}, {"is_clean": []}, )"
            + a + "]}",
        "0 off; 1 off; 2 on /d/z 30 c-pv");
    row("enabled record beyond data_dir",
        R"({"data_dir": ["/d/x"], "users": [{"is_clean": false}, )" + a + "]}", "",
        R"(account 1 (a) has no folder in "data_dir")");
    row("no data_dir", R"({"users": [)" + a + "]}", "",
        R"(account 0 (a) has no folder in "data_dir")");
    row("data_dir entry not a string", R"({"data_dir": [7], "users": [)" + a + "]}", "",
        R"(account 0 (a) has no folder in "data_dir")");
    // A folder or an age a clean must not take refuses its own account only.
    row("relative data_dir entry", R"({"data_dir": ["acct"], "users": [)" + a + "]}",
        R"(0 on acct 30 c-pv refused: account 0 (a): its "data_dir" entry "acct" is not an)"
        R"( absolute path)");
    QByteArray negative = a;
    negative.replace(R"("clean_days": 30)", R"("clean_days": -5)");
    row("negative days", R"({"data_dir": ["/d/x"], "users": [)" + negative + "]}",
        R"(0 on /d/x -5 c-pv refused: account 0 (a): "clean_days" is negative (-5))");
    QByteArray zero = a;
    zero.replace(R"("clean_days": 30)", R"("clean_days": 0)");
    row("zero days, as written", R"({"data_dir": ["/d/x"], "users": [)" + zero + "]}",
        "0 on /d/x 0 c-pv");
    QByteArray notWhole = a;
    notWhole.replace(R"("clean_days": 30)", R"("clean_days": "30 days")");
    row("days not whole", R"({"data_dir": ["/d/x"], "users": [)" + notWhole + "]}", "",
        R"(account 0 (a): "clean_days" is not a whole number)");
    QByteArray noVideo = a;
    noVideo.replace(R"(, "clean_video": "no")", "");
    row("a category missing", R"({"data_dir": ["/d/x"], "users": [)" + noVideo + "]}", "",
        R"(account 0 (a) lacks "clean_video")");
    row("no is_clean, no wechat_id", R"({"users": [{"clean_days": 1}]})", "",
        R"(account 0 lacks "is_clean")");
    row("record not an object", R"({"users": [{"is_clean": false}, 1]})", "",
        "account 1 is not an object");
    row("no users", R"({"data_dir": []})", "", R"(the settings lack "users")");
    row("users not a list", R"({"users": {}})", "", R"("users" is not a list)");
}

void TestConfigFile::accountsForCleaning()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, accounts);
    QFETCH(QString, error);

    const Document document = ConfigFile::parse(json.toStdString(), QStringLiteral("test"));
    QString failure;
    QString read;
    try {
        read = described(AccountSettings::forCleaning(document));
    } catch (const Error &e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, error);
    QCOMPARE(read, accounts);
}

// The age as stored, for the window to show and to write back unchanged.
void TestConfigFile::shownSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("shown"); // days, then e c f p v set or -
    QTest::addColumn<QString>("error");

    const QByteArray flags = R"("is_clean": true, "clean_pic_cache": false, "clean_file": "",)"
                             R"( "clean_pic": 2, "clean_video": [0])";
    QTest::newRow("days as text") << QByteArray(R"({"clean_days": " 030", )" + flags + "}")
                                  << QStringLiteral(" 030 e--pv") << QString();
    QTest::newRow("days as a number") << QByteArray(R"({"clean_days": 30.0, )" + flags + "}")
                                      << QStringLiteral("30.0 e--pv") << QString();
    QTest::newRow("days not whole, shown all the same")
        << QByteArray(R"({"clean_days": "thirty", )" + flags + "}")
        << QStringLiteral("thirty e--pv") << QString();
    QTest::newRow("a flag missing")
        << QByteArray(R"({"wechat_id": "a", "clean_days": 1, "is_clean": true})") << QString()
        << QStringLiteral(R"(the shown account (a) lacks "clean_pic")");
    QTest::newRow("days missing") << QByteArray("{" + flags + "}") << QString()
                                  << QStringLiteral(R"(the shown account lacks "clean_days")");
}

void TestConfigFile::shownSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, shown);
    QFETCH(QString, error);

    const Document record = ConfigFile::parse(json.toStdString(), QStringLiteral("test"));
    QString failure;
    QString read;
    try {
        const ShownSettings settings = ShownSettings::of(record);
        read = settings.days + QLatin1Char(' ') + QLatin1Char(settings.enabled ? 'e' : '-')
            + QLatin1Char(settings.pictureCache ? 'c' : '-')
            + QLatin1Char(settings.files ? 'f' : '-') + QLatin1Char(settings.pictures ? 'p' : '-')
            + QLatin1Char(settings.videos ? 'v' : '-');
    } catch (const Error &e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, error);
    QCOMPARE(read, shown);
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
