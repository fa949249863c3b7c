// A clean press on an offscreen main window: the progress bar, the summary,
// the warnings of a run that finds nothing, fails or stops early, and the
// repainting while it runs.

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "cleanrecord.h"
#include "configjson.h"
#include "estimate.h"
#include "estimator.h"
#include "lastrefusals.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "runningclient.h"
#include "runwait.h"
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

// A click that returns at once, whatever it starts.
void click(MainWindow &window, const char *name)
{
    QWidget *label = window.findChild<QWidget *>(QLatin1String(name));
    QVERIFY(label);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(4, 4));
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

// Every file below `folder` with its size, by its path below it: taken
// before and after, it shows that nothing was lost on the way.
QMap<QString, qint64> manifest(const QString &folder)
{
    QMap<QString, qint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(QDir(folder).relativeFilePath(it.filePath()), it.fileInfo().size());
    }
    return files;
}

// Holds the run's thread at one item until the test lets it go on: what the
// window does meanwhile is what it does mid-run.
class Gate
{
public:
    explicit Gate(int at)
        : m_at(at)
    { }
    void atItem(int done)
    {
        if (done != m_at)
            return;
        m_reached = true;
        m_open.tryAcquire(1, 30000);
    }
    bool reached() const { return m_reached; }
    void open() { m_open.release(); }

private:
    int m_at;
    std::atomic<bool> m_reached {false};
    QSemaphore m_open;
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
    void stopDuringClean_data();
    void stopDuringClean();
    void stopDuringUndo_data();
    void stopDuringUndo();
    void clientRunning();
    void clientNames_data();
    void clientNames();

private:
    std::unique_ptr<MainWindow> window(const QByteArray &config);
    void build(const QString &account, const QStringList &entries);
    void clickClean(MainWindow &window);

    QString dataFolder() const;
    // Two accounts of `inA` and `inB` old files of 10 bytes; the window with
    // settings that clean both.
    std::unique_ptr<MainWindow> manyFiles(int inA, int inB);
    // Stops the run through its clean label, Esc or the screen reader's
    // press action.
    void askStop(MainWindow &window, const QString &how);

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
    click(window, "lab_clean");
    QVERIFY(waitForRun(window));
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
    // On the run's thread, right after the first item: no QVERIFY there.
    std::atomic<bool> injected {false};
    if (!refuseAfterFirst.isEmpty()) {
        w->setAfterEachItem([&](int done) {
            if (done != 1)
                return;
            if (refuseAfterFirst.startsWith(QLatin1Char('~'))) {
                const QString folder = data + QLatin1Char('/') + refuseAfterFirst.mid(1);
                injected = QFile::rename(folder, folder + QStringLiteral(".real"))
                    && QFile::link(folder + QStringLiteral(".real"), folder);
            } else {
                injected = QDir(data + QLatin1Char('/') + refuseAfterFirst).removeRecursively();
            }
        });
    }

    StdoutCapture errors(STDERR_FILENO);
    StdoutCapture capture;
    clickClean(*w);
    const QByteArrayList lines = capture.lines();
    const QByteArrayList errorLines = errors.lines();
    QCOMPARE(injected.load(), !refuseAfterFirst.isEmpty());

    // The bar is looked at a few times a second, not after every item: what
    // it showed are steps of `bar`, in order, ending at its last.
    QList<int> values;
    for (const QList<QVariant> &change : qAsConst(changes))
        values << change.at(0).toInt();
    int step = 0;
    for (int value : qAsConst(values)) {
        while (step < bar.size() && bar.at(step) != value)
            ++step;
    }
    const bool stepsOfBar = step < bar.size() && (values.isEmpty() || values.last() == bar.last());
    // A bar short of a step most likely means a refused move: show why.
    if (bar.isEmpty() ? !values.isEmpty() : !stepsOfBar)
        qWarning("the workers wrote: %s", lines.join(" | ").constData());
    if (bar.isEmpty())
        QCOMPARE(values, QList<int>());
    else
        QVERIFY2(stepsOfBar && !values.isEmpty(), qPrintable(QString::number(values.size())));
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

// The window goes on while the run moves items on its own thread: a zero
// timer gets through all along, the bar runs busy while the run finds its
// items and only then, and the status line counts items and bytes as they
// go, a few times a second.
void TestCleanPress::eventsHandledWhileRunning()
{
    const QString account = dataFolder() + QStringLiteral("/a");
    constexpr int count = 20;
    for (int i = 0; i < count; ++i) {
        QVERIFY(TestSystem::makeFileModifiedAt(
            QFile::encodeName(account + QStringLiteral("/Attachment/%1.dat").arg(i)),
            std::time(nullptr) - 900 * 86400, QByteArray(1000, 'x')));
    }
    const std::unique_ptr<MainWindow> w
        = window(ConfigJson::document({QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a")},
                                      {ConfigJson::record("x", "30", "true", "c")}));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *progressBar = w->findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    PaintLog log;
    info->installEventFilter(&log);
    // What stays as it is while the items move is not painted again: a
    // count shows itself on the bar and the status line alone, not by
    // rendering the shadowed panel whole.
    PaintLog still;
    for (const char *name : {"lab_picture", "lab_subtitle", "lab_title"}) {
        auto *label = w->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label);
        label->installEventFilter(&still);
    }
    // The first frame, before anything is counted.
    QTRY_VERIFY(!still.texts.isEmpty());
    int stillWhileMoving = 0;
    int infoWhileMoving = 0;
    int infoBeforeMoving = 0;
    // Slow enough that the window looks at the run several times.
    w->setAfterEachItem([](int) { QThread::msleep(40); });

    QList<int> seen;
    int turns = 0;
    bool busyWhileScanning = false; // before the first count
    bool busyWhileMoving = false;
    QStringList counts; // the status line's texts mid-run
    const QRegularExpression counted(QStringLiteral("^已处理(\\d+)/(\\d+)项，(.+)/(.+)$"));
    QTimer ticks;
    ticks.setInterval(0);
    connect(&ticks, &QTimer::timeout, this, [&] {
        if (!w->running())
            return;
        ++turns;
        const bool busy = progressBar->maximum() == 0;
        const bool moving = !seen.isEmpty() && seen.last() > 0;
        (moving ? busyWhileMoving : busyWhileScanning) |= busy;
        if (moving && !busy) {
            stillWhileMoving = still.texts.size();
            infoWhileMoving = log.texts.size() - infoBeforeMoving;
        } else {
            still.texts.clear();
            infoBeforeMoving = log.texts.size();
        }
        if (!busy)
            seen << progressBar->value();
        if (counted.match(info->text()).hasMatch() && !counts.contains(info->text()))
            counts << info->text();
    });
    ticks.start();

    StdoutCapture capture;
    click(*w, "lab_clean");
    QVERIFY(w->running());
    QVERIFY(waitForRun(*w));
    ticks.stop();
    QCOMPARE(capture.lines(), QByteArrayList {finished});
    QCOMPARE(progressBar->value(), 100);
    QCOMPARE(progressBar->maximum(), 100);
    QCOMPARE(info->text(), summary(count, 0));
    QVERIFY(busyWhileScanning);
    QVERIFY(!busyWhileMoving);
    // About 0.8 s of moving: the loop turned all along, not only at the end.
    QVERIFY2(turns > 20, qPrintable(QString::number(turns)));
    QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](int v) { return v > 0 && v < 100; }),
             qPrintable(QString::number(seen.size())));
    QVERIFY2(!counts.isEmpty(), qPrintable(info->text()));
    bool midRun = false;
    for (const QString &text : qAsConst(counts)) {
        const QRegularExpressionMatch match = counted.match(text);
        const int done = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), count);
        // The two counts are read one after the other: the bytes may be one
        // item ahead.
        QVERIFY2(match.captured(3) == Estimate::sizeText(quint64(done) * 1000)
                     || match.captured(3) == Estimate::sizeText(quint64(done + 1) * 1000),
                 qPrintable(text));
        QCOMPARE(match.captured(4), Estimate::sizeText(count * 1000));
        midRun |= done > 0 && done < count;
    }
    QVERIFY2(midRun, qPrintable(counts.join(QStringLiteral(" | "))));
    QVERIFY(log.texts.contains(QStringLiteral("正在清理中...")));
    QCOMPARE(stillWhileMoving, 0);
    QVERIFY2(infoWhileMoving > 0, qPrintable(QString::number(infoWhileMoving)));
}

std::unique_ptr<MainWindow> TestCleanPress::manyFiles(int inA, int inB)
{
    const qint64 old = std::time(nullptr) - 900 * 86400;
    for (const auto &[name, count] : {std::pair {"a", inA}, std::pair {"b", inB}}) {
        for (int i = 0; i < count; ++i) {
            const QString path = dataFolder()
                + QStringLiteral("/%1/Attachment/%2.dat").arg(QLatin1String(name)).arg(i);
            if (!TestSystem::makeFileModifiedAt(QFile::encodeName(path), old, "0123456789"))
                return nullptr;
        }
    }
    return window(ConfigJson::document(
        {QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\a"),
         QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\b")},
        {ConfigJson::record("x", "30", "true", "c"), ConfigJson::record("y", "30", "true", "c")}));
}

void TestCleanPress::askStop(MainWindow &window, const QString &how)
{
    auto *clean = window.findChild<QLabel *>(QStringLiteral("lab_clean"));
    if (how == QLatin1String("label")) {
        click(window, "lab_clean");
    } else if (how == QLatin1String("Esc")) {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(clean);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("停止"));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The action is posted, as a key press on the label.
        QCoreApplication::processEvents();
    }
}

void TestCleanPress::stopDuringClean_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("after"); // items moved when the stop is asked for
    // 3000 items in "a", then 2000 in "b".
    QTest::newRow("label, after the first item") << "label" << 1;
    QTest::newRow("Esc, in the middle of the first account") << "Esc" << 1717;
    QTest::newRow("press action, at the end of the first account") << "action" << 3000;
    QTest::newRow("label, one before the last") << "label" << 4999;
    QTest::newRow("label, after the last item: nothing to stop") << "label" << 5000;
}

// A stop takes effect after the item in hand: what moved is in the trash and
// in the record, the rest is where it was, nothing is half-moved, and the
// undo puts back everything.  While the run is held at one item, the other
// labels take no press.
void TestCleanPress::stopDuringClean()
{
    QFETCH(QString, how);
    QFETCH(int, after);
    if (TestSystem::trashedItems(m_dataHome) < 0 || !TestSystem::recycleBinSaysWhere())
        QSKIP("the recycle bin here keeps no record to check the stop against");

    constexpr int total = 5000;
    const std::unique_ptr<MainWindow> w = manyFiles(3000, 2000);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QMap<QString, qint64> before = manifest(dataFolder());
    QCOMPARE(before.size(), total);
    auto *clean = w->findChild<QLabel *>(QStringLiteral("lab_clean"));
    auto *undo = w->findChild<QLabel *>(QStringLiteral("lab_undo"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    const QString caption = clean->text();
    const QString name = QAccessible::queryAccessibleInterface(clean)->text(QAccessible::Name);

    Gate gate(after);
    w->setAfterEachItem([&gate](int done) { gate.atItem(done); });
    StdoutCapture capture;
    click(*w, "lab_clean");
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
    QCOMPARE(clean->text(), QStringLiteral("停止"));
    QCOMPARE(QAccessible::queryAccessibleInterface(clean)->text(QAccessible::Name),
             QStringLiteral("停止"));
    // No second run, no undo, no settings window, while this one runs.
    QVERIFY(!undo->isEnabled());
    click(*w, "lab_undo");
    click(*w, "lab_config");
    w->justdoit();
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](const QWidget *top) { return top->isVisible(); }),
             1);
    askStop(*w, how);
    gate.open();
    QVERIFY(waitForRun(*w));

    QCOMPARE(clean->text(), caption);
    QCOMPARE(QAccessible::queryAccessibleInterface(clean)->text(QAccessible::Name), name);
    const QMap<QString, qint64> left = manifest(dataFolder());
    QCOMPARE(left.size(), total - after);
    QCOMPARE(TestSystem::trashedItems(m_dataHome), after);
    // Every item that moved is in the record, and lies whole where it says.
    const std::vector<CleanRecord::Entry> record
        = CleanRecord::read(ProgramFiles::of(m_program).cleanRecord());
    QCOMPARE(int(record.size()), after);
    QMap<QString, qint64> found = left;
    for (const CleanRecord::Entry &entry : record) {
        const QString original = QFile::decodeName(entry.original.c_str());
        QVERIFY2(!QFileInfo::exists(original), entry.original.c_str());
        const QFileInfo trashed(QFile::decodeName(entry.location.c_str()));
        QVERIFY2(trashed.isFile(), entry.location.c_str());
        found.insert(QDir(dataFolder()).relativeFilePath(original), trashed.size());
    }
    QCOMPARE(found, before);
    if (after < total) {
        QCOMPARE(info->text(),
                 QStringLiteral("已停止：已移入回收站%1个（%2），其余%3个留在原处。")
                     .arg(after)
                     .arg(Estimate::sizeText(quint64(after) * 10))
                     .arg(total - after));
    } else {
        QCOMPARE(info->text(), summary(total, 0));
    }
    // Stopped in the middle of "a", "b"'s worker never started.
    QCOMPARE(capture.lines().count(finished), after < 3000 ? 0 : after < total ? 1 : 2);

    w->setAfterEachItem({});
    QVERIFY(undo->isEnabled());
    click(*w, "lab_undo");
    QVERIFY(waitForRun(*w));
    QCOMPARE(manifest(dataFolder()), before);
    QCOMPARE(TestSystem::trashedItems(m_dataHome), 0);
}

void TestCleanPress::stopDuringUndo_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("after"); // items back when the stop is asked for
    QTest::newRow("label, after the first item") << "label" << 1;
    QTest::newRow("Esc, in the middle") << "Esc" << 2345;
    QTest::newRow("press action, one before the last") << "action" << 4999;
}

// An undo stops after the item in hand too: what is back stays back, the
// rest stays in the trash and in the record, and the next undo finishes.
void TestCleanPress::stopDuringUndo()
{
    QFETCH(QString, how);
    QFETCH(int, after);
    if (TestSystem::trashedItems(m_dataHome) < 0 || !TestSystem::recycleBinSaysWhere())
        QSKIP("the recycle bin here keeps no record to undo");

    constexpr int total = 5000;
    const std::unique_ptr<MainWindow> w = manyFiles(3000, 2000);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QMap<QString, qint64> before = manifest(dataFolder());
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    clickClean(*w);
    QCOMPARE(info->text(), summary(total, 0));
    QCOMPARE(TestSystem::trashedItems(m_dataHome), total);

    Gate gate(after);
    w->setAfterEachItem([&gate](int done) { gate.atItem(done); });
    click(*w, "lab_undo");
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lab_clean"))->text(), QStringLiteral("停止"));
    // No clean may start beside it: the clean label is the stop.
    askStop(*w, how);
    gate.open();
    QVERIFY(waitForRun(*w));

    QCOMPARE(manifest(dataFolder()).size(), after);
    QCOMPARE(TestSystem::trashedItems(m_dataHome), total - after);
    QVERIFY2(
        info->text().startsWith(QStringLiteral("已停止：已放回文件%1个，文件夹0个。").arg(after)),
        qPrintable(info->text()));
    QCOMPARE(CleanRecord::standingOffsets(ProgramFiles::of(m_program).cleanRecord()).size(),
             std::size_t(total - after));

    w->setAfterEachItem({});
    click(*w, "lab_undo");
    QVERIFY(waitForRun(*w));
    QCOMPARE(info->text(), QStringLiteral("已放回文件%1个，文件夹0个。").arg(total - after));
    QCOMPARE(manifest(dataFolder()), before);
    QCOMPARE(TestSystem::trashedItems(m_dataHome), 0);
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
