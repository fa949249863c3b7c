// A clean press whose items do not all move, on an offscreen main window:
// the summary counts only what was tried, names the first refused item (its
// path fitted to the status line) and why, blaming the right side; "详情"
// lists every refused item, after a restart too; an item already gone is
// counted as such; a clean or an undo while another instance runs one is
// refused at once.

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

#include <QAccessible>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include "cleanrecord.h"
#include "configjson.h"
#include "history.h"
#include "mainwindow.h"
#include "programfiles.h"
#include "runningclient.h"
#include "runwait.h"
#include "stdoutcapture.h"
#include "testsystem.h"

namespace {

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

QString allMoved(int files, int dirs)
{
    return QStringLiteral("本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。")
        .arg(files)
        .arg(dirs);
}

// Swaps the folder at `path` for a link to where it now lies.
bool swapForLink(const QString &path)
{
    return QFile::rename(path, path + QStringLiteral(".real"))
        && TestSystem::makeSymbolicLink(QFile::encodeName(path + QStringLiteral(".real")),
                                        QFile::encodeName(path));
}

// Swaps the folder at `path` for a link to `other`, another folder.
bool swapForLinkTo(const QString &path, const QString &other)
{
    return QFile::rename(path, path + QStringLiteral(".real"))
        && TestSystem::makeSymbolicLink(QFile::encodeName(other), QFile::encodeName(path));
}

// The path of `line` after `prefix`, shortened or not, matches `path`: its
// head and its tail are the path's own.
bool showsPath(const QString &line, const QString &prefix, const QString &path)
{
    if (!line.startsWith(prefix))
        return false;
    // Windows names the item with backslashes, and its drive as stored.
    const QString shown = QDir::fromNativeSeparators(line.mid(prefix.size()).trimmed());
    const QString whole = QDir::fromNativeSeparators(path);
    const int cut = shown.indexOf(QChar(0x2026));
    if (cut < 0)
        return shown.compare(whole, Qt::CaseInsensitive) == 0;
    return whole.startsWith(shown.left(cut), Qt::CaseInsensitive)
        && whole.endsWith(shown.mid(cut + 1), Qt::CaseInsensitive) && cut + 1 < shown.size();
}

// Leaves root for nobody while it lives, where modes must stop a move; the
// folders made read-only get their modes back when it goes.
class AsUser
{
public:
    ~AsUser()
    {
        if (m_asNobody)
            TestSystem::setUser(0);
        for (const QString &folder : qAsConst(m_readOnly))
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    }
    bool makeReadOnly(const QString &folder)
    {
        m_readOnly << folder;
        return QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
    }
    // As nobody when root, in a tree given to nobody first.
    bool leaveRoot(const QString &tree)
    {
        if (!TestSystem::isRoot())
            return true;
        if (!TestSystem::handOver(QFile::encodeName(tree), 65534))
            return false;
        m_asNobody = TestSystem::setUser(65534);
        return m_asNobody;
    }

private:
    QStringList m_readOnly;
    bool m_asNobody = false;
};

} // namespace

class TestRefusedPress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refusedItemNamed_data();
    void refusedItemNamed();
    void detailsListEveryRefusal();
    void formWithoutDetails();
    void anotherInstance_data();
    void anotherInstance();

private:
    QString dataFolder() const;
    QString account(const char *name) const;
    // Two old items in `name`: a file in Files, then a month folder of
    // FileStorage/File.
    void buildAccount(const char *name);
    std::unique_ptr<MainWindow> window(int accounts);
    void clickClean(MainWindow &window);
    // Runs `fault` once, right after the first item of the run has moved.
    // Runs `fault` once the run has moved its first item; false from it
    // fails the next clickClean().
    void afterFirstMove(MainWindow &window, std::function<bool()> fault);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestSystem::NewFolder> m_user;
    std::atomic<int> m_faultsFailed {0};
    QString m_program;
    QString m_dataHome;
};

void TestRefusedPress::init()
{
    m_faultsFailed = 0;
    Q_INIT_RESOURCE(icons);
    RunningClient::setProbe([]() -> std::optional<std::string> { return std::nullopt; });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->path() + QStringLiteral("/program");
    m_dataHome = m_dir->path() + QStringLiteral("/home/share");
    TestSystem::setTrashHome(m_dir->path() + QStringLiteral("/home"), m_dataHome);
    qputenv("WINEPREFIX", QFile::encodeName(m_dir->path() + QStringLiteral("/wine")));
    QVERIFY(QDir().mkpath(m_program + QStringLiteral("/ui")));
    QVERIFY(QFile::copy(QStringLiteral(CHATSWEEP_SOURCE_DIR "/ui/main.ui"),
                        m_program + QStringLiteral("/ui/main.ui")));
    m_user = std::make_unique<TestSystem::NewFolder>(
        TestSystem::usersFolder(m_dir->path() + QStringLiteral("/wine")) + QStringLiteral("/me"));
}

void TestRefusedPress::cleanup()
{
    RunningClient::setProbe({});
    m_user.reset();
    m_dir.reset();
}

QString TestRefusedPress::dataFolder() const
{
    return TestSystem::usersFolder(m_dir->path() + QStringLiteral("/wine"))
        + QStringLiteral("/me/Documents/WeChat Files");
}

QString TestRefusedPress::account(const char *name) const
{
    return dataFolder() + QLatin1Char('/') + QLatin1String(name);
}

void TestRefusedPress::buildAccount(const char *name)
{
    QVERIFY(makeFile(account(name) + QStringLiteral("/Files/old.doc"), 900));
    QVERIFY(makeFile(account(name) + QStringLiteral("/FileStorage/File/2019-01/in.doc"), 900));
}

std::unique_ptr<MainWindow> TestRefusedPress::window(int accounts)
{
    QStringList folders;
    QByteArrayList records;
    const char *const ids[] = {"wxid_a", "wxid_b"};
    for (int i = 0; i < accounts; ++i) {
        folders << QStringLiteral("C:\\Users\\me\\Documents\\WeChat Files\\")
                + QLatin1Char('a' + i);
        records << ConfigJson::record(ids[i], "365", "true", "f");
    }
    writeFile(m_program + QStringLiteral("/config.json"), ConfigJson::document(folders, records));
    return std::make_unique<MainWindow>(m_program);
}

void TestRefusedPress::clickClean(MainWindow &window)
{
    QWidget *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
    QTest::mousePress(clean, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(clean, Qt::LeftButton, {}, QPoint(4, 4));
    // The run goes on its own thread; its outcome is what the cases read.
    QVERIFY(waitForRun(window));
    // The fault, if any, was put in on the run's thread: said here.
    QVERIFY2(m_faultsFailed == 0, "a fault could not be put in after the first move");
}

void TestRefusedPress::afterFirstMove(MainWindow &window, std::function<bool()> fault)
{
    // On the run's thread, right after the first item: no QVERIFY there.
    window.setAfterEachItem([this, fault = std::move(fault)](int done) {
        if (done == 1 && !fault())
            ++m_faultsFailed;
    });
}

void TestRefusedPress::refusedItemNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // The second line: the reason, then the refused item's path below the
    // account folder; none when nothing was refused.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("trashed");

    // The account's file comes first, then its month folder.  Refused at the
    // first, the second is never tried.
    QTest::newRow("trash folder not writable")
        << QStringLiteral("trash read-only")
        << QStringLiteral("清理未完成：已移入回收站0个，1个未能移动，1个未处理。")
        << QStringLiteral("没有权限（回收站）：") << QStringLiteral("Files/old.doc") << 0;
    QTest::newRow("source folder read-only")
        << QStringLiteral("source read-only")
        << QStringLiteral("清理未完成：已移入回收站0个，1个未能移动，1个未处理。")
        << QStringLiteral("没有权限（原文件夹）：") << QStringLiteral("Files/old.doc") << 0;
    QTest::newRow("month folder read-only")
        << QStringLiteral("month read-only")
        << QStringLiteral("清理未完成：已移入回收站1个，1个未能移动。")
        << QStringLiteral("没有权限（原文件夹）：") << QStringLiteral("FileStorage/File/2019-01")
        << 1;
    QTest::newRow("folder swapped for a link")
        << QStringLiteral("folder link")
        << QStringLiteral("清理未完成：已移入回收站1个，1个未能移动。")
        << QStringLiteral("是链接，未跟随：") << QStringLiteral("FileStorage/File/2019-01") << 1;
    QTest::newRow("account folder swapped")
        << QStringLiteral("account link")
        << QStringLiteral("清理未完成：已移入回收站1个，1个未能移动。")
        << QStringLiteral("文件夹在扫描后被替换，未跟随：")
        << QStringLiteral("FileStorage/File/2019-01") << 1;
    // Windows keeps a file open without shared deletion from moving (the
    // freedesktop trash renames it regardless).
    QTest::newRow("file in use") << QStringLiteral(
        "in use") << QStringLiteral("清理未完成：已移入回收站0个，1个未能移动，1个未处理。")
                                 << QStringLiteral("文件正在使用：")
                                 << QStringLiteral("Files/old.doc") << 0;
    QTest::newRow("item already gone")
        << QStringLiteral("gone") << allMoved(1, 0) + QStringLiteral("另有1个已不存在。")
        << QString() << QString() << 1;
}

void TestRefusedPress::refusedItemNamed()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QFETCH(QString, item);
    QFETCH(int, trashed);
    const bool inUse = fault == QLatin1String("in use");
    if (inUse && TestSystem::trashFollowsEnvironment())
        QSKIP("a file held open moves to the freedesktop trash all the same");
    if (!inUse && !TestSystem::trashFollowsEnvironment())
        QSKIP("the freedesktop trash's refusals; the shell's other answers are judged in the "
              "Windows bin tests");
    const bool byMode = fault.endsWith(QLatin1String("read-only"));
    if (byMode && !TestSystem::hasModeBits())
        QSKIP("mode bits keep nobody out here");

    buildAccount("a");
    const QString a = account("a");
    AsUser user;
    if (fault == QLatin1String("trash read-only")) {
        QVERIFY(QDir().mkpath(m_dataHome));
        QVERIFY(user.makeReadOnly(m_dataHome));
    } else if (fault == QLatin1String("source read-only")) {
        QVERIFY(user.makeReadOnly(a + QStringLiteral("/Files")));
    } else if (fault == QLatin1String("month read-only")) {
        // A folder moves only where it may be written: its ".." changes.
        QVERIFY(user.makeReadOnly(a + QStringLiteral("/FileStorage/File/2019-01")));
    }
    // Open as a program holds it: Qt shares reading and writing, not
    // deletion.
    QFile held(a + QStringLiteral("/Files/old.doc"));
    if (inUse)
        QVERIFY(held.open(QIODevice::ReadOnly));
    const int trashedBefore = TestSystem::trashedItems(m_dataHome);
    const std::unique_ptr<MainWindow> w = window(1);
    if (fault == QLatin1String("folder link"))
        afterFirstMove(*w, [&] { return swapForLink(a + QStringLiteral("/FileStorage/File")); });
    else if (fault == QLatin1String("account link")) {
        // Another folder laid out as the account: nothing of it may move.
        buildAccount("backup");
        afterFirstMove(*w, [&] { return swapForLinkTo(a, account("backup")); });
    } else if (fault == QLatin1String("gone"))
        afterFirstMove(*w, [&] {
            return QDir(a + QStringLiteral("/FileStorage/File/2019-01")).removeRecursively();
        });
    // Made before the user id changes: the temporary folder may be closed
    // to nobody.
    StdoutCapture capture;
    if (byMode && !user.leaveRoot(m_dir->path()))
        QSKIP("cannot take the user id of nobody");
    if (byMode && !QFileInfo(m_program).isWritable())
        QSKIP("the temporary folder is closed to nobody");

    clickClean(*w);
    const QByteArrayList lines = capture.lines();

    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    const QStringList shown = info->text().split(QLatin1Char('\n'));
    QCOMPARE(shown.at(0), message);
    auto *details = w->findChild<QLabel *>(QStringLiteral("lab_details"));
    QVERIFY(details);
    if (reason.isEmpty()) {
        QCOMPARE(shown.size(), 1);
        QVERIFY(!details->isVisible());
    } else {
        // The path on the reason's line, or on one of its own below it when
        // the reason leaves too little room; either way within the line.
        const QString line = shown.mid(1).join(QLatin1Char(' '));
        QVERIFY2(showsPath(line, reason, a + QLatin1Char('/') + item), qPrintable(line));
        const QFontMetrics metrics(info->font());
        for (const QString &one : shown.mid(1))
            QVERIFY2(metrics.horizontalAdvance(one) <= info->contentsRect().width(),
                     qPrintable(one));
        QVERIFY(details->isVisible());
        // Standard output keeps the worker's own line, the platform's text.
        QVERIFY2(lines.size() == 1 && lines.at(0).startsWith("cannot move"),
                 lines.join(" | ").constData());
        // The refused item stayed, where the account folder now lies.
        const bool swapped = fault == QLatin1String("account link");
        QVERIFY(QFileInfo::exists(a + (swapped ? QStringLiteral(".real/") : QStringLiteral("/"))
                                  + item));
        QVERIFY(QFileInfo::exists(account("backup") + QStringLiteral("/Files/old.doc"))
                || fault != QLatin1String("account link"));
        QVERIFY(QFileInfo::exists(account("backup") + QStringLiteral("/FileStorage/File/2019-01"))
                || fault != QLatin1String("account link"));
    }
    if (trashedBefore >= 0)
        QCOMPARE(TestSystem::trashedItems(m_dataHome) - trashedBefore, trashed);
}

// Every refused item is listed with its reason, from the history, and the
// same press works in a window started afresh; it is a button to the
// keyboard and the screen reader.
void TestRefusedPress::detailsListEveryRefusal()
{
    if (!TestSystem::trashFollowsEnvironment() || !TestSystem::hasSymbolicLinks())
        QSKIP("the freedesktop trash's refusals of links");
    buildAccount("a");
    buildAccount("b");
    buildAccount("backup");
    const QString a = account("a");
    const QString b = account("b");
    {
        const std::unique_ptr<MainWindow> w = window(2);
        auto *details = w->findChild<QLabel *>(QStringLiteral("lab_details"));
        QVERIFY(!details->isVisible());
        // After "a"'s file: "a"'s month folder lies beyond a link, and "b"
        // leads to another folder.
        afterFirstMove(*w, [&] {
            return swapForLink(a + QStringLiteral("/FileStorage/File"))
                && swapForLinkTo(b, account("backup"));
        });
        StdoutCapture capture;
        clickClean(*w);
        capture.lines();
        auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
        QCOMPARE(info->text().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("清理未完成：已移入回收站1个，2个未能移动，1个未处理。"));
        QVERIFY(details->isVisible());
    }

    const QString expected
        = QStringLiteral("账号wxid_a：\n%1/FileStorage/File/2019-01\n原因：是链接，未跟随\n").arg(a)
        + QStringLiteral("cannot move %1/FileStorage/File/2019-01").arg(a);
    const QString expectedB
        = QStringLiteral("账号wxid_b：\n%1/Files/old.doc\n原因：文件夹在扫描后被替换，未跟随\n"
                         "此账号其余1个未处理，仍在原处。\n")
              .arg(b);
    // Started afresh, as after a restart: what it lists is read from the
    // file.  Pressed by mouse, then by Enter, then through the screen
    // reader's action.
    const std::unique_ptr<MainWindow> w = window(2);
    auto *details = w->findChild<QLabel *>(QStringLiteral("lab_details"));
    QVERIFY(details->isVisible());
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(details);
    QVERIFY(button);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("详情"));

    const std::function<void()> presses[] = {
        [&] {
            QTest::mousePress(details, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseRelease(details, Qt::LeftButton, {}, QPoint(2, 2));
        },
        [&] {
            details->setFocus(Qt::TabFocusReason);
            QTest::keyClick(details, Qt::Key_Return);
        },
        [&] { button->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
    };
    for (const std::function<void()> &press : presses) {
        press();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = w->findChild<QMessageBox *>(QStringLiteral("refusalDetails"))));
        const QString text = box->text();
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(text.contains(expectedB), qPrintable(text));
        // Closed with Esc, as any message box.
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!w->findChild<QMessageBox *>(QStringLiteral("refusalDetails")));
    }

    // A history that cannot be read is named, not taken for one without
    // refusals.
    const QString history = ProgramFiles::of(m_program).history();
    QVERIFY(QFile::rename(history, history + QStringLiteral(".kept")));
    QVERIFY(QDir().mkdir(history));
    QTest::keyClick(details, Qt::Key_Return);
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    QVERIFY2(info->text().startsWith(QStringLiteral("清理历史无法读取：") + history),
             qPrintable(info->text()));
    QVERIFY(!w->findChild<QMessageBox *>(QStringLiteral("refusalDetails")));
    QVERIFY(QDir().rmdir(history));
    QVERIFY(QFile::rename(history + QStringLiteral(".kept"), history));

    // A clean that leaves nothing behind hides it again.
    QVERIFY(makeFile(a + QStringLiteral("/Files/new.doc"), 900));
    QVERIFY(QFile::remove(b));
    QVERIFY(QFile::rename(b + QStringLiteral(".real"), b));
    QVERIFY(QFile::remove(a + QStringLiteral("/FileStorage/File")));
    StdoutCapture capture;
    clickClean(*w);
    capture.lines();
    QVERIFY(!details->isVisible());
}

// A form drawn without lab_details still cleans and names what stayed.
void TestRefusedPress::formWithoutDetails()
{
    if (!TestSystem::trashFollowsEnvironment() || !TestSystem::hasSymbolicLinks())
        QSKIP("the freedesktop trash's refusals of links");
    QFile form(m_program + QStringLiteral("/ui/main.ui"));
    QVERIFY(form.open(QIODevice::ReadOnly));
    QByteArray text = form.readAll();
    form.close();
    const int start = text.indexOf("<widget class=\"QLabel\" name=\"lab_details\">");
    QVERIFY(start > 0);
    const int end = text.indexOf("</widget>", start) + int(qstrlen("</widget>"));
    text.remove(start, end - start);
    QVERIFY(writeFile(form.fileName(), text));

    buildAccount("a");
    const std::unique_ptr<MainWindow> w = window(1);
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("lab_details")));
    afterFirstMove(*w,
                   [&] { return swapForLink(account("a") + QStringLiteral("/FileStorage/File")); });
    StdoutCapture capture;
    clickClean(*w);
    capture.lines();
    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    QCOMPARE(info->text().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("清理未完成：已移入回收站1个，1个未能移动。"));
    QVERIFY(
        info->text().section(QLatin1Char('\n'), 1).startsWith(QStringLiteral("是链接，未跟随：")));
}

void TestRefusedPress::anotherInstance_data()
{
    QTest::addColumn<bool>("undo");
    QTest::newRow("clean") << false;
    QTest::newRow("undo") << true;
}

// While another instance holds the lock beside the record, neither a clean
// nor an undo starts: the message says why, and nothing moves either way.
void TestRefusedPress::anotherInstance()
{
    QFETCH(bool, undo);
    if (undo && !TestSystem::recycleBinSaysWhere())
        QSKIP("no record to undo where the bin does not say where items went");
    buildAccount("a");
    const std::unique_ptr<MainWindow> w = window(1);
    const ProgramFiles files = ProgramFiles::of(m_program);
    if (undo) {
        StdoutCapture capture;
        clickClean(*w);
        capture.lines();
        QVERIFY(!QFileInfo::exists(account("a") + QStringLiteral("/Files/old.doc")));
    }
    QVERIFY(QDir().mkpath(QFileInfo(files.cleanRecord()).path()));
    const std::size_t entries = History::read(files.history()).size();
    const int trashedBefore = TestSystem::trashedItems(m_dataHome);

    CleanRecord::RunLock other(files.cleanRecord());
    QVERIFY(other.tryLock());
    StdoutCapture capture;
    QWidget *label
        = w->findChild<QWidget *>(undo ? QStringLiteral("lab_undo") : QStringLiteral("lab_clean"));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(2, 2));
    capture.lines();

    auto *info = w->findChild<QLabel *>(QStringLiteral("lab_info"));
    QCOMPARE(info->text(), QStringLiteral("另一个chatsweep正在清理或撤销，请等它结束后再试。"));
    QCOMPARE(QFileInfo::exists(account("a") + QStringLiteral("/Files/old.doc")), !undo);
    QVERIFY(QFileInfo::exists(account("a") + QStringLiteral("/FileStorage/File/2019-01")) != undo);
    if (trashedBefore >= 0)
        QCOMPARE(TestSystem::trashedItems(m_dataHome), trashedBefore);
    QCOMPARE(History::read(files.history()).size(), entries);
}

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestRefusedPress)
#include "tst_refusedpress.moc"
