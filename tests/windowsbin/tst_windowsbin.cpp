// The Windows Recycle Bin through the real shell.  Under Wine that is the
// SHFileOperationW path (IFileOperation is not implemented there), and a
// recycled item lands in the Linux side's freedesktop trash, which the test
// reads back through drive Z:.

#include <windows.h>

#include <QtTest>

#include "error.h"
#include "itemlist.h"
#include "recyclebin.h"
#include "refusal.h"

namespace {

// "Z:\a\b" for the Linux path "/a/b": Wine's drive for the root.
QString onDriveZ(QString linuxPath)
{
    return QStringLiteral("Z:") + linuxPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The trash the shell uses here, or empty when it could be anybody's real
// one: the test runner (tools/wine-run) gives the Wine process a throwaway
// home in the temporary folder, and Wine hands on its XDG_DATA_HOME.
QString ownTrash()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString temporary = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    if (!data.startsWith(temporary + QLatin1Char('/')))
        return QString();
    return onDriveZ(data + QStringLiteral("/Trash"));
}

QByteArray contentOf(const QString &name)
{
    return "bytes of " + name.toUtf8() + '\n';
}

bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contentOf(QFileInfo(path).fileName()))
        && file.flush();
}

// A file whose path is `length` characters long, made through "\\?\" since
// ordinary calls stop short of that.
QString makeLongFile(const QString &folder, int length)
{
    QString path = QDir::toNativeSeparators(folder);
    std::wstring wide = L"\\\\?\\" + path.toStdWString();
    while (path.size() + 1 + 50 < length) {
        const QString part = QString(50, QLatin1Char('d'));
        path += QLatin1Char('\\') + part;
        wide += L"\\" + part.toStdWString();
        if (!CreateDirectoryW(wide.c_str(), nullptr))
            return QString();
    }
    const QString name = QString(length - path.size() - 1, QLatin1Char('f'));
    path += QLatin1Char('\\') + name;
    wide += L"\\" + name.toStdWString();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QString();
    CloseHandle(file);
    return path;
}

bool existsLong(const QString &path)
{
    const std::wstring wide = L"\\\\?\\" + QDir::toNativeSeparators(path).toStdWString();
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

class TestWindowsBin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fallbackMoves();
    void refusedPaths_data();
    void refusedPaths();
    void relativePath();
    void linksBelowAccount_data();
    void linksBelowAccount();
    void roomWithoutLimit();
    void roomSkipsLongAccount();
    void fileInUse();
    void unusableTrash();
    void otherFileSystem();

private:
    QString m_trash;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowsBin::init()
{
    m_trash = ownTrash();
    QVERIFY2(!m_trash.isEmpty(), "XDG_DATA_HOME must be a throwaway one, as tools/wine-run gives");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Files (one named in Chinese, one in a folder below) and a folder with its
// contents go in one batch, each reported in order, and lie in the trash
// with their bytes.  The account folder is given with forward slashes.
void TestWindowsBin::fallbackMoves()
{
    const QString tag = QFileInfo(m_dir->path()).fileName();
    const QStringList names {tag + QStringLiteral("-a.jpg"), tag + QStringLiteral("-张三 照片.jpg"),
                             tag + QStringLiteral("-deeper.dat")};
    const QString folder = tag + QStringLiteral("-2023-01");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Image/Image")));
    QVERIFY(makeFile(m_dir->filePath(names[0])));
    QVERIFY(makeFile(m_dir->filePath(names[1])));
    QVERIFY(makeFile(m_dir->filePath(QStringLiteral("Image/Image/") + names[2])));
    QVERIFY(QDir(m_dir->path()).mkdir(folder));
    QVERIFY(makeFile(m_dir->filePath(folder + QStringLiteral("/inside.jpg"))));

    ItemList files(m_dir->path().toStdString());
    files.add("", names[0].toStdString());
    files.add("", names[1].toStdString());
    files.add("Image/Image", names[2].toStdString());
    ItemList folders(m_dir->path().toStdString());
    folders.add("", folder.toStdString());

    QStringList reported;
    RecycleBin bin;
    bin.moveBatch(files, folders, [&](const Item &item, bool isFolder, const Trashed &) {
        reported << QString::fromUtf8(item.name.data(), int(item.name.size()))
                + (isFolder ? QStringLiteral("/") : QString());
    });
    QCOMPARE(reported, QStringList(names) << folder + QStringLiteral("/"));

    for (const QString &name : names) {
        QFile trashed(m_trash + QStringLiteral("\\files\\") + name);
        QVERIFY2(trashed.open(QIODevice::ReadOnly), qPrintable(trashed.fileName()));
        QCOMPARE(trashed.readAll(), contentOf(name));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("\\info\\") + name
                                  + QStringLiteral(".trashinfo")));
    }
    QVERIFY(!QFileInfo::exists(m_dir->filePath(names[0])));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("Image/Image/") + names[2])));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("Image/Image"))).exists());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(folder)));
    QVERIFY(
        QFileInfo(m_trash + QStringLiteral("\\files\\") + folder + QStringLiteral("\\inside.jpg"))
            .isFile());
}

// An item the layer or the shell will not take ends the batch with an error
// naming it; the items before it have moved, it and those after it stay.
void TestWindowsBin::refusedPaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // What the window tells the user (Refusals::name).
    QTest::addColumn<QString>("why");

    QTest::newRow("longer than the shell takes") << "long"
                                                 << "the shell takes at most 259"
                                                 << "path_too_long";
    QTest::newRow("gone before its turn") << "missing"
                                          << "nothing is at its place"
                                          << "other";
}

void TestWindowsBin::refusedPaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, why);

    const QString tag = QFileInfo(m_dir->path()).fileName();
    const std::string first = (tag + QStringLiteral("-first.jpg")).toStdString();
    const std::string last = (tag + QStringLiteral("-last.jpg")).toStdString();
    QVERIFY(makeFile(m_dir->filePath(QString::fromStdString(first))));
    QVERIFY(makeFile(m_dir->filePath(QString::fromStdString(last))));

    ItemList files(QDir::toNativeSeparators(m_dir->path()).toStdString());
    files.add("", first);
    QString refused; // the path that must stay
    if (kind == QLatin1String("long")) {
        refused = makeLongFile(m_dir->path(), 300);
        QVERIFY(!refused.isEmpty());
        const QString below
            = QDir(m_dir->path()).relativeFilePath(QDir::fromNativeSeparators(refused));
        files.add(QFileInfo(below).path().toStdString(), QFileInfo(below).fileName().toStdString());
    } else {
        files.add("", "missing.jpg");
    }
    files.add("", last);

    QStringList reported;
    RecycleBin bin;
    QString message;
    QString told;
    try {
        bin.moveBatch(files, ItemList(), [&](const Item &item, bool, const Trashed &) {
            reported << QString::fromUtf8(item.name.data(), int(item.name.size()));
        });
    } catch (const Refused &error) {
        message = QString::fromStdString(error.what());
        told = QString::fromLatin1(Refusals::name(error.kind()));
    }
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(told, why);
    QCOMPARE(reported, QStringList {QString::fromStdString(first)});
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QString::fromStdString(first))));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QString::fromStdString(last))));
    if (!refused.isEmpty())
        QVERIFY2(existsLong(refused), qPrintable(refused));
}

// The path form takes absolute paths only.
void TestWindowsBin::relativePath()
{
    RecycleBin bin;
    QVERIFY_EXCEPTION_THROWN(bin.moveToTrash(std::string("photos\\a.jpg")), Error);
}

// Below the account folder no link is followed, nor moved: a folder on the
// way that is a link, or an item that is one, is refused and left alone,
// and so is what it leads to.  The fixture is made on the Linux side
// (links.cmake).
void TestWindowsBin::linksBelowAccount_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("kept"); // below the fixture

    QTest::newRow("link where a folder was")
        << "linked"
        << "target.jpg" << false << "a link stands where a folder was"
        << "elsewhere/target.jpg";
    QTest::newRow("the item a link") << ""
                                     << "2023-01" << true << "it is a link"
                                     << "elsewhere/month/inside.jpg";
}

void TestWindowsBin::linksBelowAccount()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, isFolder);
    QFETCH(QString, reason);
    QFETCH(QString, kept);

    const QString root = onDriveZ(QStringLiteral(LINKS));
    ItemList items(QDir::toNativeSeparators(root + QStringLiteral("/account")).toStdString());
    items.add(folder.toStdString(), name.toStdString());
    RecycleBin bin;
    QString message;
    RefusalKind told = RefusalKind::Other;
    int reported = 0;
    try {
        const auto count = [&](const Item &, bool, const Trashed &) { ++reported; };
        if (isFolder)
            bin.moveBatch(ItemList(), items, count);
        else
            bin.moveBatch(items, ItemList(), count);
    } catch (const Refused &error) {
        message = QString::fromStdString(error.what());
        told = error.kind();
    }
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(Refusals::name(told), Refusals::name(RefusalKind::Link));
    QCOMPARE(reported, 0);
    QVERIFY(QFileInfo(root + QLatin1Char('/') + kept).isFile());
    QVERIFY(
        QFileInfo::exists(root + QStringLiteral("/account/") + (folder.isEmpty() ? name : folder)));
}

// Wine's bin is the Linux trash, which has no size limit: anything fits.
void TestWindowsBin::roomWithoutLimit()
{
    QVERIFY(makeFile(m_dir->filePath(QStringLiteral("item.jpg"))));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("2023-01")));
    ItemList files(m_dir->path().toStdString());
    files.add("", "item.jpg");
    ItemList folders(m_dir->path().toStdString());
    folders.add("", "2023-01");
    RecycleBin bin;
    QVERIFY(!bin.shortfallFor({&files, &folders}));
}

// An account folder longer than the shell takes does not fail the check
// before the run: its items are refused one by one in their turn.
void TestWindowsBin::roomSkipsLongAccount()
{
    const QString file = makeLongFile(m_dir->path(), 300);
    QVERIFY(!file.isEmpty());
    const QString account = QFileInfo(QDir::fromNativeSeparators(file)).path();
    ItemList files(QDir::toNativeSeparators(account).toStdString());
    files.add("", QFileInfo(QDir::fromNativeSeparators(file)).fileName().toStdString());
    QVERIFY(makeFile(m_dir->filePath(QStringLiteral("short.jpg"))));
    ItemList other(m_dir->path().toStdString());
    other.add("", "short.jpg");
    RecycleBin bin;
    std::optional<BinShortfall> shortfall;
    try {
        shortfall = bin.shortfallFor({&files, &other});
    } catch (const Error &error) {
        QFAIL(error.what());
    }
    QVERIFY(!shortfall);
    QVERIFY_EXCEPTION_THROWN(bin.moveBatch(files, ItemList(), {}), Error);
    QVERIFY(existsLong(file));
}

// A file another program holds open without sharing stays, and the error
// says it is in use rather than blaming the bin.
void TestWindowsBin::fileInUse()
{
    const QString path = m_dir->filePath(QStringLiteral("held.jpg"));
    QVERIFY(makeFile(path));
    const HANDLE held = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    ItemList files(QDir::toNativeSeparators(m_dir->path()).toStdString());
    files.add("", "held.jpg");
    QString message;
    RefusalKind kind = RefusalKind::Other;
    int reported = 0;
    RecycleBin bin;
    try {
        bin.moveBatch(files, ItemList(), [&](const Item &, bool, const Trashed &) { ++reported; });
    } catch (const Refused &error) {
        message = QString::fromStdString(error.what());
        kind = error.kind();
    }
    CloseHandle(held);
    QCOMPARE(reported, 0);
    QVERIFY2(message.contains(QStringLiteral("in use by another program")), qPrintable(message));
    // What the window tells the user: in use, not a bin that refused.
    QCOMPARE(Refusals::name(kind), Refusals::name(RefusalKind::InUse));
    QVERIFY(QFileInfo(path).isFile());
}

// With no usable trash the shell would delete for good: it must ask first,
// and with no screen to ask on (DISPLAY is unset for this run) nothing goes.
void TestWindowsBin::unusableTrash()
{
    // In this run's own home; before the first shell call, which is when
    // Wine looks at the trash.
    if (!QFileInfo::exists(m_trash)) {
        QVERIFY(QDir().mkpath(QFileInfo(m_trash).path()));
        QFile plain(m_trash);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    QVERIFY2(QFileInfo(m_trash).isFile(), "this case runs with the trash a plain file");
    const QString first = m_dir->filePath(QStringLiteral("first.jpg"));
    const QString second = m_dir->filePath(QStringLiteral("second.jpg"));
    QVERIFY(makeFile(first));
    QVERIFY(makeFile(second));

    ItemList files(QDir::toNativeSeparators(m_dir->path()).toStdString());
    files.add("", "first.jpg");
    files.add("", "second.jpg");
    int reported = 0;
    RecycleBin bin;
    QString message;
    RefusalKind told = RefusalKind::Other;
    try {
        bin.moveBatch(files, ItemList(), [&](const Item &, bool, const Trashed &) { ++reported; });
    } catch (const Refused &error) {
        message = QString::fromStdString(error.what());
        told = error.kind();
    }
    QVERIFY2(message.contains(QDir::toNativeSeparators(first)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("deleting it for good was not allowed")),
             qPrintable(message));
    QCOMPARE(Refusals::name(told), Refusals::name(RefusalKind::WouldDelete));
    QCOMPARE(reported, 0);
    for (const QString &path : {first, second}) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(file.readAll(), contentOf(QFileInfo(path).fileName()));
    }
}

// On another file system than the trash Wine recycles a file by copying it,
// but not a folder: for each month folder its shell asks whether to delete
// it for good, "Yes" the default.  With a screen to ask on (otherfs.sh gives
// one, and a tmpfs at CHATSWEEP_OTHER_FS), every such dialog is answered
// "No" before it shows: the folders stay, with their contents, and the error
// names the first one and that it was offered for deletion.
void TestWindowsBin::otherFileSystem()
{
    const QString other = qEnvironmentVariable("CHATSWEEP_OTHER_FS");
    if (other.isEmpty())
        QSKIP("needs CHATSWEEP_OTHER_FS, a folder on another file system (otherfs.sh)");
    QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "needs a screen for the shell to ask on");
    const QString tag = QFileInfo(m_dir->path()).fileName();
    const QString file = tag + QStringLiteral("-a.jpg");
    const QStringList months {QStringLiteral("2023-01"), QStringLiteral("2023-02")};
    QVERIFY(makeFile(other + QLatin1Char('\\') + file));
    for (const QString &month : months) {
        QVERIFY(QDir().mkpath(other + QLatin1Char('\\') + month));
        QVERIFY(makeFile(other + QLatin1Char('\\') + month + QStringLiteral("\\inside.jpg")));
    }

    ItemList files(other.toStdString());
    files.add("", file.toStdString());
    ItemList folders(other.toStdString());
    for (const QString &month : months)
        folders.add("", month.toStdString());
    QStringList reported;
    QString message;
    RefusalKind told = RefusalKind::Other;
    RecycleBin bin;
    try {
        bin.moveBatch(files, folders, [&](const Item &item, bool, const Trashed &) {
            reported << QString::fromUtf8(item.name.data(), int(item.name.size()));
        });
    } catch (const Refused &error) {
        message = QString::fromStdString(error.what());
        told = error.kind();
    }
    QVERIFY2(message.contains(other + QStringLiteral("\\2023-01 ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("offered to delete it for good and was answered no")),
             qPrintable(message));
    QCOMPARE(Refusals::name(told), Refusals::name(RefusalKind::WouldDelete));
    QCOMPARE(reported, QStringList {file});
    QFile trashed(m_trash + QStringLiteral("\\files\\") + file);
    QVERIFY2(trashed.open(QIODevice::ReadOnly), qPrintable(trashed.fileName()));
    QCOMPARE(trashed.readAll(), contentOf(file));
    for (const QString &month : months) {
        QFile inside(other + QLatin1Char('\\') + month + QStringLiteral("\\inside.jpg"));
        QVERIFY2(inside.open(QIODevice::ReadOnly), qPrintable(inside.fileName()));
        QCOMPARE(inside.readAll(), contentOf(QStringLiteral("inside.jpg")));
    }
    QCOMPARE(QDir(m_trash + QStringLiteral("\\files"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList {file});

    // One item at a time, as the path form does: the same answer.
    QVERIFY_EXCEPTION_THROWN(bin.moveToTrash((other + QStringLiteral("\\2023-02")).toStdString()),
                             Error);
    QVERIFY(QFileInfo(other + QStringLiteral("\\2023-02\\inside.jpg")).isFile());
}

QTEST_GUILESS_MAIN(TestWindowsBin)
#include "tst_windowsbin.moc"
