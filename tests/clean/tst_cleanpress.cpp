// A clean press on an offscreen main window: the progress bar, the summary,
// the warnings of a run that finds nothing, fails or stops early, and the
// repainting while it runs.

#include <ctime>
#include <memory>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "configjson.h"
#include "estimator.h"
#include "lastrefusals.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "runningclient.h"
#include "stdoutcapture.h"
#include "testsystem.h"

namespace {

const QByteArray finished = "一个线程执行结束了";

bool makeFile(const QString &path, qint64 ageDays)
{
    return TestSystem::makeFileModifiedAt(QFile::encodeName(path),
                                          std::time(nullptr) - ageDays * 86400);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool copyForm(const QString &programFolder)
{
    QDir().mkpath(programFolder + QStringLiteral("/ui"));
    return QFile::copy(QStringLiteral(CHATSWEEP_SOURCE_DIR "/ui/main.ui"),
                       programFolder + QStringLiteral("/ui/main.ui"));
}

QString summary(int files, int dirs)
{
    return QStringLiteral("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。")
        .arg(files)
        .arg(dirs);
}

// Records what the status line showed each time it was painted.
class PaintLog : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                texts << label->text();
        }
        return false;
    }
};

} // namespace

class TestCleanPress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void progress_data();
    void progress();
    void press_data();
    void press();
    void refusedAccountShown();
    void eventsHandledWhileRunning();
    void clientRunning();
    void clientNames_data();
    void clientNames();

private:
    std::unique_ptr<MainWindow> window(const QByteArray &config);
    void build(const QString &account, const QStringList &entries);
    void clickClean(MainWindow &window);

    QString dataFolder() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestSystem::NewFolder> m_user;
    QString m_program;
    QString m_dataHome;
};

void TestCleanPress::init()
{
    Q_INIT_RESOURCE(icons);
    // Whatever runs on this machine: the client is not running, unless a
    // case says so.
    RunningClient::setProbe([]() -> std::optional<std::string> { return std::nullopt; });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->path() + QStringLiteral("/program");
    m_dataHome = m_dir->path() + QStringLiteral("/home/share");
    TestSystem::setTrashHome(m_dir->path() + QStringLiteral("/home"), m_dataHome);
    qputenv("WINEPREFIX", QFile::encodeName(m_dir->path() + QStringLiteral("/wine")));
    QVERIFY(copyForm(m_program));
    m_user = std::make_unique<TestSystem::NewFolder>(
        TestSystem::usersFolder(m_dir->path() + QStringLiteral("/wine")) + QStringLiteral("/me"));
}

void TestCleanPress::cleanup()
{
    RunningClient::setProbe({});
    m_user.reset();
    m_dir.reset();
}

// Where "C:\Users\me\Documents\WeChat Files" of the configurations lies.
QString TestCleanPress::dataFolder() const
{
    return TestSystem::usersFolder(m_dir->path() + QStringLiteral("/wine"))
        + QStringLiteral("/me/Documents/WeChat Files");
}

std::unique_ptr<MainWindow> TestCleanPress::window(const QByteArray &config)
{
    if (!config.isNull())
        writeFile(m_program + QStringLiteral("/config.json"), config);
    return std::make_unique<MainWindow>(m_program);
}

// "name=400" is a file of that age in days, "name/" a folder.
void TestCleanPress::build(const QString &account, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(makeFile(account + QLatin1Char('/') + entry + QStringLiteral("in.jpg"), 900));
            continue;
        }
        const int eq = entry.indexOf(QLatin1Char('='));
        QVERIFY(makeFile(account + QLatin1Char('/') + entry.left(eq), entry.mid(eq + 1).toInt()));
    }
}

void TestCleanPress::clickClean(MainWindow &window)
{
    QWidget *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
    QTest::mousePress(clean, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(clean, Qt::LeftButton, {}, QPoint(4, 4));
}

void TestCleanPress::progress_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("dirs");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("bar");
    QTest::addColumn<bool>("summed");

    QTest::newRow("five items") << 3 << 2 << QList<int> {1, 2, 3, 4, 5}
                                << QList<int> {20, 40, 60, 80, 100} << true;
    QTest::newRow("three items") << 2 << 1 << QList<int> {1, 2, 3} << QList<int> {33, 66, 100}
                                 << true;
    // 29 / 100 * 100 is 28.999999999999996 in double precision.
    QTest::newRow("29 of 100") << 100 << 0 << QList<int> {29, 30} << QList<int> {28, 30} << false;
    QTest::newRow("folders only") << 0 << 7 << QList<int> {7} << QList<int> {100} << true;
}

void TestCleanPress::progress()
{
    QFETCH(int, files);
    QFETCH(int, dirs);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, bar);
    QFETCH(bool, summed);

    const std::unique_ptr<MainWindow> w = window(QByteArray());
    auto *progressBar = w->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    const QString before = info->text();
    w->total_file = files;
    w->total_dir = dirs;
    for (int i = 0; i < counts.size(); ++i) {
        w->callback(counts.at(i));
        QCOMPARE(progressBar->value(), bar.at(i));
        if (i + 1 < counts.size())
            QCOMPARE(info->text(), before);
    }
    QCOMPARE(info->text(), summed ? summary(files, dirs) : before);
}

void TestCleanPress::press_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("refuseAfterFirst"); // removed once the first item has moved
    QTest::addColumn<bool>("trashUnusable");
    QTest::addColumn<QList<int>>("bar");
    QTest::addColumn<QString>("message");
    // How the line after it begins when an item stayed: its reason, then its
    // path.
    QTest::addColumn<QString>("stayed");
    // What the error's message, on the next line and on standard error, tells
    // of a failed clean.
    QTest::addColumn<QString>("why");
    QTest::addColumn<QByteArrayList>("output");
    QTest::addColumn<int>("trashed");

    // Two accounts: "a" with an old file, a new one and an old month folder
    // in the picture cache; "b" with two old files and an old month folder
    // in the files category.  A third, disabled one lies between them.
    const QString a = QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a");
    const QString b = QStringLiteral("C:/Users/me/Documents/WeChat Files/b");
    // Pictures and videos always on; `categories` adds c (cache) and f (files).
    auto record = [](const char *on, const char *days, const char *categories) {
        return ConfigJson::record("x", days, on, (QByteArray(categories) + "pv").constData());
    };
    const QByteArray both
        = ConfigJson::document({a, a, b},
                               {record("true", "365", "c"), record("false", "365", "cf"),
                                record("true", R"("365")", "f")});
    const QByteArrayList done = {finished, finished};

    QTest::newRow("two accounts, 2 and 3 items")
        << both << QString() << false << QList<int> {20, 40, 60, 80, 100} << summary(3, 2)
        << QString() << QString() << done << 5;
    QTest::newRow("nothing expired")
        << ConfigJson::document({a}, {record("true", "5000", "cf")}) << QString() << false
        << QList<int> {} << QStringLiteral("没有需要清理的文件") << QString() << QString()
        << QByteArrayList {} << 0;
    QTest::newRow("no account enabled")
        << ConfigJson::document({}, {record("false", "1", "cf")}) << QString() << false
        << QList<int> {} << QStringLiteral("没有需要清理的文件") << QString() << QString()
        << QByteArrayList {} << 0;
    const QString failed = QStringLiteral("清理失败，请检查配置文件后重试");
    QTest::newRow("data_dir shorter than users")
        << ConfigJson::document({a}, {record("true", "365", "cf"), record("true", "365", "cf")})
        << QString() << false << QList<int> {} << failed << QString()
        << QStringLiteral("account 1 (x) has no folder in \"data_dir\"") << QByteArrayList {} << 0;
    QTest::newRow("1000000 days at the second account")
        << ConfigJson::document({a, b},
                                {record("true", "365", "cf"), record("true", "1000000", "cf")})
        << QString() << false << QList<int> {} << failed << QString() << QStringLiteral("1000000")
        << QByteArrayList {} << 0;
    QTest::newRow("days not whole")
        << ConfigJson::document({a}, {record("true", R"("1e3")", "cf")}) << QString() << false
        << QList<int> {} << failed << QString()
        << QStringLiteral("account 0 (x): \"clean_days\" is not a whole number")
        << QByteArrayList {} << 0;
    // Without settings the press says again what to do first, and runs
    // nothing that could fail.
    QTest::newRow("no config.json") << QByteArray() << QString() << false << QList<int> {}
                                    << QStringLiteral("配置文件不存在！请单击“设置”创建配置文件")
                                    << QString() << QString() << QByteArrayList {} << 0;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The freedesktop trash passes over an item already gone, and refuses
    // one whose folder became a link ("~": "Cache" swapped for one).
    const QString refused = QStringLiteral("~a/FileStorage/Cache");
    const QString refusedWhy = QStringLiteral("是链接，未跟随：");
    QTest::newRow("item gone before its turn")
        << both << QStringLiteral("a/FileStorage/Cache/2019-01") << false
        << QList<int> {20, 40, 60, 80, 100} << summary(3, 1) + QStringLiteral("另有1个已不存在。")
        << QString() << QString() << QByteArrayList {finished, finished} << 4;
#else
    // Elsewhere an item gone is refused like any other.
    const QString refused = QStringLiteral("a/FileStorage/Cache/2019-01");
    const QString refusedWhy = QStringLiteral("无法移入回收站：");
#endif
    // The second item of "a" cannot move when its turn comes: its move is
    // refused, "a"'s worker stops there, "b"'s runs.  It was the last of
    // "a": nothing was left untried.
    QTest::newRow("refused move") << both << refused << false << QList<int> {20, 40, 60, 80}
                                  << QStringLiteral("清理未完成：已移入回收站4个，1个未能移动。")
                                  << refusedWhy << QString()
                                  << QByteArrayList {"cannot move", finished} << 4;
    // Each account's first item is refused, and its others never tried.
    if (TestSystem::trashFollowsEnvironment()) {
        QTest::newRow("trash unusable")
            << both << QString() << true << QList<int> {}
            << QStringLiteral("清理未完成：已移入回收站0个，2个未能移动，3个未处理。")
            << QStringLiteral("回收站无法使用：") << QString()
            << QByteArrayList {"cannot move", "cannot move"} << 0;
    }
}

void TestCleanPress::press()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, refuseAfterFirst);
    QFETCH(bool, trashUnusable);
    QFETCH(QList<int>, bar);
    QFETCH(QString, message);
    QFETCH(QString, stayed);
    QFETCH(QString, why);
    QFETCH(QByteArrayList, output);
    QFETCH(int, trashed);

    const QString data = dataFolder();
    build(data + QStringLiteral("/a"),
          {QStringLiteral("Attachment/old.dat=400"), QStringLiteral("Attachment/new.dat=1"),
           QStringLiteral("FileStorage/Cache/2019-01/"), QStringLiteral("Files/old.doc=900")});
    build(data + QStringLiteral("/b"),
          {QStringLiteral("Files/old1.doc=365"), QStringLiteral("Files/old2.doc=800"),
           QStringLiteral("FileStorage/File/2020-02/"), QStringLiteral("Attachment/old.dat=900")});
    if (trashUnusable) {
        QVERIFY(makeFile(m_dir->path() + QStringLiteral("/plain"), 0));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/plain/x")));
    }

    const int trashedBefore = TestSystem::trashedItems(m_dataHome);
    const std::unique_ptr<MainWindow> w = window(config);
    auto *progressBar = w->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    auto *estimate = w->findChild<QLabel *>(QStringLiteral("lab_estimate"));
    QVERIFY(estimate);
    progressBar->setValue(7);
    QSignalSpy changes(progressBar, &QProgressBar::valueChanged);
    // The press comes before the first frame, so the start-up estimate has
    // not begun.  Nothing may begin or answer it while the run moves items:
    // its scan would hold open the folders being moved, which Windows then
    // refuses to move.
    const QString waiting = estimate->text();
    QStringList besideTheRun;
    connect(progressBar, &QProgressBar::valueChanged, this, [&] {
        const auto *estimator = w->findChild<Estimator *>();
        if (estimator && estimator->busy())
            besideTheRun << QStringLiteral("an estimate in flight");
        if (estimate->text() != waiting)
            besideTheRun << estimate->text();
    });
    if (!refuseAfterFirst.isEmpty()) {
        connect(progressBar, &QProgressBar::valueChanged, this, [&] {
            if (changes.size() != 1)
                return;
            if (refuseAfterFirst.startsWith(QLatin1Char('~'))) {
                const QString folder = data + QLatin1Char('/') + refuseAfterFirst.mid(1);
                QVERIFY(QFile::rename(folder, folder + QStringLiteral(".real")));
                QVERIFY(QFile::link(folder + QStringLiteral(".real"), folder));
            } else {
                QVERIFY(QDir(data + QLatin1Char('/') + refuseAfterFirst).removeRecursively());
            }
        });
    }

    StdoutCapture errors(STDERR_FILENO);
    StdoutCapture capture;
    clickClean(*w);
    const QByteArrayList lines = capture.lines();
    const QByteArrayList errorLines = errors.lines();

    QList<int> values;
    for (const QList<QVariant> &change : qAsConst(changes))
        values << change.at(0).toInt();
    // A bar short of a step most likely means a refused move: show why.
    if (values != bar)
        qWarning("the workers wrote: %s", lines.join(" | ").constData());
    QCOMPARE(values, bar);
    QVERIFY2(besideTheRun.isEmpty(), qPrintable(besideTheRun.join(QStringLiteral(" | "))));
    QCOMPARE(progressBar->value(), bar.isEmpty() ? 7 : bar.last());
    QCOMPARE(info->text().section(QLatin1Char('\n'), 0, 0), message);
    const QString reason = info->text().section(QLatin1Char('\n'), 1);
    const QByteArray reported = "chatsweep: the clean failed: ";
    QByteArrayList failures;
    for (const QByteArray &line : errorLines) {
        if (line.startsWith(reported))
            failures << line.mid(reported.size());
    }
    if (!stayed.isEmpty()) {
        QVERIFY2(reason.startsWith(stayed), qPrintable(reason));
        QCOMPARE(failures, QByteArrayList());
    } else if (why.isEmpty()) {
        QCOMPARE(reason, QString());
        QCOMPARE(failures, QByteArrayList());
    } else {
        QVERIFY2(reason.contains(why), qPrintable(reason));
        QCOMPARE(failures, QByteArrayList {reason.toLocal8Bit()});
    }
    QCOMPARE(lines.size(), output.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(output.at(i)), lines.at(i).constData());
    if (trashedBefore >= 0)
        QCOMPARE(TestSystem::trashedItems(m_dataHome) - trashedBefore, trashed);
    // Every line of a worker that stopped early is kept, for the window to
    // show again; a run where all moved keeps none.
    std::vector<std::string> refusals;
    for (const QByteArray &line : lines) {
        if (!line.startsWith(finished))
            refusals.push_back(line.toStdString());
    }
    QCOMPARE(LastRefusals::read(ProgramFiles::of(m_program).lastRefusals()), refusals);
    // What was not moved is still there; the new file never goes.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/a/Attachment/new.dat")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/a/Files/old.doc")));
    if (!refuseAfterFirst.isEmpty() || trashed == 0)
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/b/Attachment/old.dat")));
}

// An account whose folder is refused is named after what the run did, on the
// status line and on standard error; the other account is cleaned.
void TestCleanPress::refusedAccountShown()
{
    const QString a = QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a");
    build(dataFolder() + QStringLiteral("/a"), {QStringLiteral("Files/old.doc=900")});
    const QByteArray config = ConfigJson::document(
        {a, QStringLiteral("C:\\Users\\me")},
        {ConfigJson::record("x", "365", "true", "f"), ConfigJson::record("y", "365", "true", "f")});
    const std::unique_ptr<MainWindow> w = window(config);
    StdoutCapture errors(STDERR_FILENO);
    StdoutCapture capture;
    clickClean(*w);
    const QByteArrayList errorLines = errors.lines();

    const QString refusal = QStringLiteral(
        "account 1 (y): its \"data_dir\" entry \"C:\\Users\\me\" is a user's home folder");
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    QCOMPARE(info->text(), summary(1, 0) + QStringLiteral("\n未清理的账号1个：") + refusal);
    QVERIFY2(errorLines.contains("chatsweep: not cleaned: " + refusal.toUtf8()),
             errorLines.join(" | ").constData());
    QVERIFY(!QFileInfo::exists(dataFolder() + QStringLiteral("/a/Files/old.doc")));
}

// Pending events are handled during the run, not only after it: the window
// repaints as the bar moves, which runs busy while the run scans and only
// then.  A zero timer stands for them and notes the bar each time it gets
// through.
void TestCleanPress::eventsHandledWhileRunning()
{
    const QString account = dataFolder() + QStringLiteral("/a");
    QStringList entries;
    for (int i = 0; i < 10; ++i)
        entries << QStringLiteral("Attachment/%1.dat=900").arg(i);
    build(account, entries);
    const std::unique_ptr<MainWindow> w
        = window(ConfigJson::document({QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a")},
                                      {ConfigJson::record("x", "30", "true", "c")}));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *progressBar = w->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    PaintLog log;
    info->installEventFilter(&log);

    QList<int> seen;
    bool busyWhileScanning = false; // before the first move
    bool busyWhileMoving = false;
    QTimer ticks;
    ticks.setInterval(0);
    connect(&ticks, &QTimer::timeout, this, [&] {
        const bool busy = progressBar->maximum() == 0;
        const bool moving = !seen.isEmpty() && seen.last() > 0;
        (moving ? busyWhileMoving : busyWhileScanning) |= busy;
        if (!busy)
            seen << progressBar->value();
    });
    ticks.start();

    StdoutCapture capture;
    clickClean(*w);
    ticks.stop();
    QCOMPARE(capture.lines(), QByteArrayList {finished});
    QCOMPARE(progressBar->value(), 100);
    QCOMPARE(progressBar->maximum(), 100);
    QVERIFY(busyWhileScanning);
    QVERIFY(!busyWhileMoving);
    QVERIFY2(seen.contains(10) && seen.contains(50) && seen.contains(90),
             qPrintable(QString::number(seen.size())));
    QVERIFY(log.texts.contains(QStringLiteral("正在清理中...")));
}

// With the client running, the first press only asks the user to close it:
// nothing moves and the bar stays.  The next press goes ahead.
void TestCleanPress::clientRunning()
{
    int asked = 0;
    RunningClient::setProbe([&asked]() -> std::optional<std::string> {
        ++asked;
        return std::string("WeChat.exe");
    });
    const QString data = dataFolder();
    build(data + QStringLiteral("/a"),
          {QStringLiteral("Attachment/old.dat=400"), QStringLiteral("Files/old.doc=900")});
    const std::unique_ptr<MainWindow> w
        = window(ConfigJson::document({QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a")},
                                      {ConfigJson::record("x", "30", "true", "c")}));
    auto *progressBar = w->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    progressBar->setValue(7);

    StdoutCapture capture;
    clickClean(*w);
    QCOMPARE(
        info->text(),
        QStringLiteral("微信正在运行，它打开的文件无法移动。请先退出微信，再按一次开始清理。"));
    QCOMPARE(progressBar->value(), 7);
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/a/Attachment/old.dat")));
    QCOMPARE(asked, 1);

    clickClean(*w);
    QCOMPARE(info->text(), summary(1, 0));
    QCOMPARE(progressBar->value(), 100);
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/a/Attachment/old.dat")));
    QCOMPARE(capture.lines(), QByteArrayList {finished});
}

void TestCleanPress::clientNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("client");

    QTest::newRow("3.x") << "WeChat.exe" << true;
    QTest::newRow("4.x") << "Weixin.exe" << true;
    QTest::newRow("any case") << "WECHAT.EXE" << true;
    QTest::newRow("native Linux client") << "wechat" << true;
    QTest::newRow("its mini-program host") << "WeChatAppEx.exe" << false;
    QTest::newRow("no extension on Windows") << "WeChat" << false;
    QTest::newRow("longer name") << "WeChat.exe.bak" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCleanPress::clientNames()
{
    QFETCH(QString, name);
    QFETCH(bool, client);
    QCOMPARE(RunningClient::isClientName(name.toStdString()), client);
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestCleanPress)
#include "tst_cleanpress.moc"
