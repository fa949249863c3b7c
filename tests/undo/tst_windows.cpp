// The estimate and the undo as the windows show them, offscreen with our own
// forms: the main window's estimate at start-up, after a settings save and
// after a clean, its undo press, and the settings window's estimate as the
// user types.

#include <ctime>
#include <filesystem>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include "accountfixture.h"
#include "cleanrecord.h"
#include "configwindow.h"
#include "estimator.h"
#include "fixturetree.h"
#include "history.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "runwait.h"
#include "testsystem.h"

namespace {

// Leaves root for nobody until the object goes, where modes must stop
// writes; gives the folders made read-only their modes back then, so that
// the test's folder can be removed.
class ReadOnlyAsUser
{
public:
    ~ReadOnlyAsUser()
    {
        if (m_asNobody)
            TestSystem::setUser(0);
        for (const QString &folder : m_folders)
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    }
    bool makeReadOnly(const QString &folder)
    {
        m_folders << folder;
        return QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
    }
    bool becomeNobody()
    {
        m_asNobody = TestSystem::setUser(65534);
        return m_asNobody;
    }

private:
    QStringList m_folders;
    bool m_asNobody = false;
};

// What the fixture holds to move, in all: the link in a month folder counts
// 22 bytes where there is one.
const QString total
    = AccountFixture::linkTarget().empty() ? QStringLiteral("59.6 KB") : QStringLiteral("59.7 KB");
const QString initial = QStringLiteral("可清理：文件4个，文件夹3个，共") + total;
// Where the recycle bin does not say where items went, a clean leaves
// nothing to undo.
const char *const noRecord = "the recycle bin here does not say where the items went: a clean "
                             "leaves no record to undo";

QString text(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(QLatin1String(name));
    if (!label)
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().simplified();
}

void press(QWidget *window, const char *name)
{
    QWidget *label = window->findChild<QWidget *>(QLatin1String(name));
    QVERIFY(label);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(4, 4));
    // A clean or an undo runs on; its outcome is what the cases look at.
    if (const auto *main = qobject_cast<MainWindow *>(window))
        QVERIFY(waitForRun(*main));
}

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void estimateAtStartup_data();
    void estimateAtStartup();
    void estimateAfterSave();
    void cleanThenUndo();
    void cleanShowsFreed();
    void cleanThenUndoWherever_data();
    void cleanThenUndoWherever();
    void undoLeavesTakenPlace();
    void nothingToUndo();
    void sweptAtStartup_data();
    void sweptAtStartup();
    void undoFailureSaysWhy();
    void settingsEstimateFollowsTyping();

private:
    void writeSettings(const Document &document);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    std::string m_account;
};

void TestWindows::init()
{
    Q_INIT_RESOURCE(icons);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AccountFixture::Scratch scratch;
    QCOMPARE(
        AccountFixture::prepareWindows(m_dir->path(), QStringLiteral(CHATSWEEP_FORMS_DIR), scratch),
        std::string());
    m_program = scratch.program;
    m_account = scratch.account;
}

void TestWindows::cleanup()
{
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(m_dir->path().toStdString()), ignored);
    m_dir.reset();
}

void TestWindows::writeSettings(const Document &document)
{
    ConfigFile::write(ProgramFiles::of(m_program).configFile(), document);
}

void TestWindows::estimateAtStartup_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("shown");
    // The scan waits for the window's first frame; a window hidden before
    // it was ever painted must get its estimate all the same.
    QTest::addColumn<bool>("painted");

    QTest::newRow("estimated") << QStringLiteral("ours") << initial << true;
    QTest::newRow("never painted") << QStringLiteral("ours") << initial << false;
    QTest::newRow("scan fails") << QStringLiteral("days beyond the calendar")
                                << QStringLiteral("无法估算") << true;
    QTest::newRow("folder that only looks like a month")
        << QStringLiteral("odd month folder")
        << initial + QStringLiteral("\n已跳过 1 个无法识别的文件夹") << true;
    QTest::newRow("unreadable settings")
        << QStringLiteral("not json") << QStringLiteral("无法估算") << true;
    QTest::newRow("no settings yet")
        << QString() << QStringLiteral("保存设置后，这里会显示可清理的空间") << true;
}

void TestWindows::estimateAtStartup()
{
    QFETCH(QString, settings);
    QFETCH(QString, shown);
    QFETCH(bool, painted);

    if (settings == QLatin1String("not json")) {
        QFile file(ProgramFiles::of(m_program).configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"users\": [");
    } else if (!settings.isNull()) {
        Document document = AccountFixture::settings(m_account);
        if (settings == QLatin1String("days beyond the calendar"))
            document["users"][0]["clean_days"] = 1000000;
        writeSettings(document);
    }
    if (settings == QLatin1String("odd month folder"))
        QVERIFY(QDir().mkpath(QString::fromStdString(m_account + "/FileStorage/Image/2020-04x")));

    MainWindow window(m_program);
    if (!painted)
        window.hide();
    if (!settings.isNull())
        QCOMPARE(text(&window, "lab_estimate"), QStringLiteral("正在估算可清理的空间..."));
    QTRY_COMPARE(text(&window, "lab_estimate"), shown);
    // The status line is the window's own, as before.
    QVERIFY(!text(&window, "lab_info").contains(QStringLiteral("估算")));
}

// A settings save (the signal every save sends) works the estimate out anew.
void TestWindows::estimateAfterSave()
{
    writeSettings(AccountFixture::settings(m_account));
    MainWindow window(m_program);
    QTRY_COMPARE(text(&window, "lab_estimate"), initial);

    Document document = AccountFixture::settings(m_account);
    document["users"][0]["clean_days"] = "5";
    writeSettings(document);
    QMetaObject::invokeMethod(&window, "deal_emit_slot", Q_ARG(int, 1));
    QTRY_COMPARE(text(&window, "lab_estimate"),
                 QStringLiteral("可清理：文件5个，文件夹3个，共") + total);
}

// What went to the trash is what the run weighed before the move, whether
// or not the bin says where the items went (under Wine it does not, and
// there is no record to count from).
void TestWindows::cleanShowsFreed()
{
    writeSettings(AccountFixture::settings(m_account));
    MainWindow window(m_program);
    QTRY_COMPARE(text(&window, "lab_estimate"), initial);
    press(&window, "lab_clean");
    QCOMPARE(text(&window, "lab_info"),
             QStringLiteral("本次共清理文件4个，文件夹3个。请前往回收站检查并清空。"));
    QTRY_COMPARE(
        text(&window, "lab_estimate"),
        QStringLiteral("已移入回收站：共%1\n可清理：文件0个，文件夹0个，共0 B").arg(total));
}

// The clean's summary is as it always was; the estimate tells what went, the
// record outlives the window, and the undo brings everything back.
void TestWindows::cleanThenUndo()
{
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP(noRecord);
    writeSettings(AccountFixture::settings(m_account));
    const auto before = AccountFixture::contents(m_account);
    {
        MainWindow window(m_program);
        QTRY_COMPARE(text(&window, "lab_estimate"), initial);
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("lab_undo"))->isEnabled());
        press(&window, "lab_clean");
        QCOMPARE(text(&window, "lab_info"),
                 QStringLiteral("本次共清理文件4个，文件夹3个。请前往回收站检查并清空。"));
        // The clean is in the history, as the console program's are.
        const std::vector<History::Entry> history
            = History::read(ProgramFiles::of(m_program).history());
        QCOMPARE(history.size(), std::size_t(1));
        QCOMPARE(history.back().how, std::string("window"));
        const Tally moved = CleanLedger::total(history.back().moved);
        QCOMPARE(moved.files, qint64(4));
        QCOMPARE(moved.folders, qint64(3));
        QVERIFY(history.back().refused.empty());
        QTRY_COMPARE(
            text(&window, "lab_estimate"),
            QStringLiteral("已移入回收站：共%1\n可清理：文件0个，文件夹0个，共0 B").arg(total));
        auto *undo = window.findChild<QLabel *>(QStringLiteral("lab_undo"));
        QVERIFY(undo->isEnabled());
        // The form's own tip again, once there is something to undo.
        QCOMPARE(undo->toolTip(), QStringLiteral("把上次清理移入回收站的文件放回原处"));
    }

    MainWindow window(m_program);
    auto *undo = window.findChild<QLabel *>(QStringLiteral("lab_undo"));
    QVERIFY(undo->isEnabled());
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    bar->setValue(0);
    // Pressed before the first frame: the start-up estimate must neither
    // begin nor answer beside the undo, whose items it would see half back.
    const QString waiting = text(&window, "lab_estimate");
    QStringList besideTheUndo;
    connect(bar, &QProgressBar::valueChanged, this, [&] {
        const auto *estimator = window.findChild<Estimator *>();
        if (estimator && estimator->busy())
            besideTheUndo << QStringLiteral("an estimate in flight");
        if (text(&window, "lab_estimate") != waiting)
            besideTheUndo << text(&window, "lab_estimate");
    });
    press(&window, "lab_undo");
    QVERIFY2(besideTheUndo.isEmpty(), qPrintable(besideTheUndo.join(QStringLiteral(" | "))));
    QCOMPARE(text(&window, "lab_info"), QStringLiteral("已放回文件4个，文件夹3个。"));
    QCOMPARE(bar->value(), 100);
    QCOMPARE(AccountFixture::contents(m_account), before);
    QVERIFY(!undo->isEnabled());
    QTRY_COMPARE(text(&window, "lab_estimate"), initial);
}

void TestWindows::cleanThenUndoWherever_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("settingsBeside");
    QTest::addColumn<bool>("recordBeside");
    QTest::newRow("portable, writable folder") << QStringLiteral("portable") << true << true;
    QTest::newRow("read-only program folder") << QStringLiteral("read-only") << false << false;
    QTest::newRow("config.json beside a read-only program")
        << QStringLiteral("read-only with settings") << true << false;
    QTest::newRow("installed package, /usr/lib/chatsweep")
        << QStringLiteral("package") << false << false;
}

// Wherever the program lies, its settings are found, a clean leaves a
// record, and the undo brings everything back; nothing is written into a
// program folder that cannot take it.
void TestWindows::cleanThenUndoWherever()
{
    QFETCH(QString, layout);
    QFETCH(bool, settingsBeside);
    QFETCH(bool, recordBeside);
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP(noRecord);
    const bool readOnly = layout != QLatin1String("portable");
    if (readOnly && !TestSystem::hasModeBits())
        QSKIP("no mode bits to make a folder read-only with");

    QString program = m_program;
    QStringList readOnlyFolders {program};
    if (layout == QLatin1String("package")) {
        const QString usr = m_dir->filePath(QStringLiteral("usr"));
        program = usr + QStringLiteral("/lib/chatsweep");
        QVERIFY(QDir().mkpath(program + QStringLiteral("/ui")));
        for (const QString &form : {QStringLiteral("/ui/main.ui"), QStringLiteral("/ui/config.ui")})
            QVERIFY(QFile::copy(m_program + form, program + form));
        readOnlyFolders = QStringList {program + QStringLiteral("/ui"), program,
                                       usr + QStringLiteral("/lib"), usr};
    }
    const QString configHome = m_dir->filePath(QStringLiteral("home/config"));
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    // The program's own name chooses its folder there.
    QCoreApplication::setApplicationName(QStringLiteral("chatsweep"));
    const QString user = configHome + QStringLiteral("/chatsweep");
    const QString settings = (settingsBeside ? program : user) + QStringLiteral("/config.json");
    const QString record = (recordBeside ? program : user) + QStringLiteral("/last-clean.record");
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    ConfigFile::write(settings, AccountFixture::settings(m_account));
    const QStringList programBefore
        = QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const auto before = AccountFixture::contents(m_account);

    {
        ReadOnlyAsUser guard;
        for (const QString &folder : readOnlyFolders)
            QVERIFY(!readOnly || guard.makeReadOnly(folder));
        // Modes do not stop root: the window then runs as nobody, in a tree
        // of nobody's own.
        if (readOnly && TestSystem::isRoot()) {
            QVERIFY(TestSystem::handOver(QFile::encodeName(m_dir->path()), 65534));
            if (!guard.becomeNobody())
                QSKIP("cannot take the user id of nobody");
            if (!QFileInfo(program + QStringLiteral("/ui/main.ui")).isReadable())
                QSKIP("the temporary folder is closed to nobody");
        }

        MainWindow window(program);
        QCOMPARE(text(&window, "lab_info"), QStringLiteral("准备就绪"));
        press(&window, "lab_clean");
        QCOMPARE(text(&window, "lab_info"),
                 QStringLiteral("本次共清理文件4个，文件夹3个。请前往回收站检查并清空。"));
        QVERIFY2(QFileInfo::exists(record), qPrintable(record));
        auto *undo = window.findChild<QLabel *>(QStringLiteral("lab_undo"));
        QVERIFY(undo->isEnabled());
        press(&window, "lab_undo");
        QCOMPARE(text(&window, "lab_info"), QStringLiteral("已放回文件4个，文件夹3个。"));
        QCOMPARE(AccountFixture::contents(m_account), before);
        QVERIFY(!undo->isEnabled());
    }
    if (readOnly) {
        QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 programBefore);
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

void TestWindows::undoLeavesTakenPlace()
{
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP(noRecord);
    writeSettings(AccountFixture::settings(m_account));
    MainWindow window(m_program);
    press(&window, "lab_clean");
    QCOMPARE(FixtureTree::writeFile(m_account + "/Video/old.mp4", "new"), std::string());
    press(&window, "lab_undo");
    QCOMPARE(text(&window, "lab_info"),
             QStringLiteral("已放回文件3个，文件夹3个。1个未能放回：原处已有同名项1个。"));
    QCOMPARE(FixtureTree::readFile(m_account + "/Video/old.mp4"), std::string("new"));
}

void TestWindows::sweptAtStartup_data()
{
    QTest::addColumn<QString>("below"); // the stored path, below the data folder
    QTest::addColumn<bool>("itemThere");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");

    QTest::newRow("ours, left by a clean stopped an hour ago")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << false << 3600 << true;
    QTest::newRow("ours, young: another copy's move may be under way")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << false << 60 << false;
    QTest::newRow("another program's")
        << QStringLiteral("/elsewhere/gone.mp4") << false << 3600 << false;
    QTest::newRow("ours, its item in the trash")
        << QStringLiteral("/wxid_a/Video/gone.mp4") << true << 3600 << false;
}

// At start-up the window takes away the info files that a clean stopped
// mid-move left without their item, and nothing else of the trash.
void TestWindows::sweptAtStartup()
{
    QFETCH(QString, below);
    QFETCH(bool, itemThere);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    if (!TestSystem::trashFollowsEnvironment())
        QSKIP("the Recycle Bin here keeps no info files of ours, and not in the test's home");
    writeSettings(AccountFixture::settings(m_account));
    const std::string trash = m_dir->path().toStdString() + "/home/share/Trash";
    const std::string info = trash + "/info/gone.mp4.trashinfo";
    for (const char *part : {"/info", "/files"})
        QVERIFY(QDir().mkpath(QString::fromStdString(trash + part)));
    const std::string stored = m_dir->path().toStdString() + "/data" + below.toStdString();
    QCOMPARE(FixtureTree::writeFile(
                 info, "[Trash Info]\nPath=" + stored + "\nDeletionDate=2026-01-01T00:00:00\n"),
             std::string());
    QCOMPARE(FixtureTree::setTime(info, std::time(nullptr) - ageSeconds), std::string());
    if (itemThere)
        QCOMPARE(FixtureTree::writeFile(trash + "/files/gone.mp4", "item"), std::string());
    const auto accountBefore = AccountFixture::contents(m_account);

    MainWindow window(m_program);
    // The sweep runs before the start-up estimate, on the same thread.
    QTRY_COMPARE(text(&window, "lab_estimate"), initial);
    QCOMPARE(FixtureTree::exists(info), !removed);
    QCOMPARE(FixtureTree::exists(trash + "/files/gone.mp4"), itemThere);
    QCOMPARE(AccountFixture::contents(m_account), accountBefore);
}

void TestWindows::nothingToUndo()
{
    writeSettings(AccountFixture::settings(m_account));
    MainWindow window(m_program);
    auto *undo = window.findChild<QLabel *>(QStringLiteral("lab_undo"));
    QVERIFY(!undo->isEnabled());
    QVERIFY(!undo->toolTip().isEmpty());
    press(&window, "lab_undo");
    QVERIFY(!QFile::exists(ProgramFiles::of(m_program).cleanRecord()));
    QVERIFY(FixtureTree::exists(m_account + "/Video/old.mp4"));

    // The record went after the label was enabled (another window undid it).
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP(noRecord);
    press(&window, "lab_clean");
    QVERIFY(undo->isEnabled());
    QVERIFY(QFile::remove(ProgramFiles::of(m_program).cleanRecord()));
    press(&window, "lab_undo");
    QCOMPARE(text(&window, "lab_info"), QStringLiteral("没有可撤销的清理"));
    QVERIFY(!undo->isEnabled());
    // The press gave up the estimate the clean had asked for; one comes all
    // the same.
    QTRY_COMPARE(text(&window, "lab_estimate"),
                 QStringLiteral("可清理：文件0个，文件夹0个，共0 B"));
    QVERIFY(!FixtureTree::exists(m_account + "/Video/old.mp4"));

    // A record with no whole line is nothing to undo either.
    QFile torn(ProgramFiles::of(m_program).cleanRecord());
    QVERIFY(torn.open(QIODevice::WriteOnly));
    torn.write(QByteArray::fromStdString(CleanRecord::headerLine()).left(5));
    torn.close();
    MainWindow again(m_program);
    QVERIFY(!again.findChild<QLabel *>(QStringLiteral("lab_undo"))->isEnabled());
}

// A record that cannot be read when the undo starts: the failure text, then
// why, and nothing moves.
void TestWindows::undoFailureSaysWhy()
{
    if (!TestSystem::recycleBinSaysWhere())
        QSKIP(noRecord);
    writeSettings(AccountFixture::settings(m_account));
    MainWindow window(m_program);
    press(&window, "lab_clean");
    const auto cleaned = AccountFixture::contents(m_account);
    const QString record = ProgramFiles::of(m_program).cleanRecord();
    QVERIFY(QFile::remove(record));
    QVERIFY(QDir().mkdir(record));
    press(&window, "lab_undo");
    const QStringList lines = text(&window, "lab_info").split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("撤销失败：清理记录无法读取或更新"));
    QVERIFY2(lines.at(1).contains(record), qPrintable(lines.at(1)));
    QCOMPARE(AccountFixture::contents(m_account), cleaned);
    QVERIFY(QDir().rmdir(record));
}

// Follows the age and the boxes as they are typed, before anything is
// saved; an age the save would store as 0 is estimated as 0.
void TestWindows::settingsEstimateFollowsTyping()
{
    writeSettings(AccountFixture::settings(m_account));
    QFile file(ProgramFiles::of(m_program).configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();

    ConfigWindow window(m_program);
    QTRY_COMPARE(text(&window, "lab_estimate"),
                 QStringLiteral("共%1 图片 2个 8.5 KB 文件 2个 12.1 KB "
                                "视频 1个 39.1 KB 图片缓存 2个 15 B")
                     .arg(total));

    auto *days = window.findChild<QLineEdit *>(QStringLiteral("line_gobackdays"));
    days->clear();
    QTest::keyClicks(days, QStringLiteral("5"));
    window.findChild<QCheckBox *>(QStringLiteral("check_video"))->setChecked(false);
    window.findChild<QCheckBox *>(QStringLiteral("check_is_clean"))->setChecked(false);
    QTRY_COMPARE(text(&window, "lab_estimate"),
                 QStringLiteral("共20.6 KB（本账号未参与清理） 图片 2个 8.5 KB 文件 3个 12.1 KB "
                                "视频 不清理 图片缓存 2个 15 B"));

    days->setText(QStringLiteral("abc"));
    QTRY_COMPARE(text(&window, "lab_estimate"),
                 QStringLiteral("共20.6 KB（本账号未参与清理） 图片 3个 8.5 KB 文件 3个 12.1 KB "
                                "视频 不清理 图片缓存 2个 15 B"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
