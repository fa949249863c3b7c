#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// The few system calls the tests make beyond Qt, which differ between
// platforms.  Paths are native bytes: what the file system holds on Unix,
// UTF-8 on Windows.
namespace TestSystem {

// Sets the last modification (and access) time of the file or folder at
// `path`, to the nanosecond where the file system keeps that much.  False
// when that fails.
bool setModified(const QByteArray &path, qint64 seconds, long nanoseconds = 0);

// A file at `path` holding `content`, its folders made, last modified at
// `seconds` since the epoch: the one way the tests make an aged file.  False
// when any step fails.
bool makeFileModifiedAt(const QByteArray &path, qint64 seconds, const QByteArray &content = "x");
// The file at `path` holding `content`, its folders made; false on failure.
bool writeFile(const QByteArray &path, const QByteArray &content);

// As setModified, for a symbolic link itself rather than what it leads to.
bool setLinkModified(const QByteArray &path, qint64 seconds, long nanoseconds = 0);

// Whether this platform has symbolic links that any user may make (Windows
// asks for a privilege or developer mode).
bool hasSymbolicLinks();
// A symbolic link at `path` to `target`; false when that fails or the
// platform has none.
bool makeSymbolicLink(const QByteArray &target, const QByteArray &path);

// Whether the file system has named pipes, and one at `path` (false when
// that fails or there are none).
bool hasFifos();
bool makeFifo(const QByteArray &path);
// Lets a reader blocked on opening the named pipe at `path` go on.
void releaseFifoReader(const QByteArray &path);

// Whether permission bits can keep a process out of a folder: not on
// Windows, where they are no access control.
bool hasModeBits();
// Whether this process runs as root, whom mode bits do not stop.
bool isRoot();
// Changes the effective user id (to leave root for "nobody", 65534, and come
// back); false when that fails or the platform has none.
bool setEffectiveUser(int uid);

// Changes the real and the effective user id, keeping root's as the saved
// one so that setUser(0) comes back: checks made with access() (as
// QFileInfo::isWritable's) then see that user too.  False when that fails or
// the platform has none.
bool setUser(int uid);

// Gives the folder or file at `path`, and everything below it, to the user
// `uid` (links themselves, never what they lead to): a tree that a test
// running as "nobody" may change.  False when any step fails or the platform
// has no owners.
bool handOver(const QByteArray &path, int uid);

// Whether the program's folder walks tell two names of one file apart (by
// device and inode, on POSIX), so that a size counts the file once; Qt's
// listing, which serves elsewhere, cannot.
bool hardLinksToldApart();

// Whether file names are bytes in no particular encoding (Unix), rather than
// Unicode (Windows).
bool namesAreBytes();

// The local time of `t` (seconds since the epoch) in the zone TZ names, read
// as if it were UTC: the C library's own answer.
qint64 localWallSeconds(qint64 t);

// Whether the C library takes a zone's daylight-saving rules from TZ
// ("Europe/Berlin"); Windows' reads a name and an offset only.
bool tzHasZoneRules();

// Points HOME and XDG_DATA_HOME, which choose the freedesktop trash, at the
// test's folders.  Does nothing on Windows: there the Wine process's own HOME
// and XDG_DATA_HOME choose it (the test runner sets them for the process),
// and Wine reads them from the program's environment, where a Windows path
// would leave it no trash at all, so that it deletes outright.
void setTrashHome(const QString &home, const QString &dataHome);

// Whether moves to the recycle bin go to a freedesktop trash that the
// process's own XDG_DATA_HOME chooses, so that a test can make it unusable.
bool trashFollowsEnvironment();

// Whether the recycle bin says where each item went, so that a clean leaves
// a record to undo: not under Wine, which lacks the shell's IFileOperation;
// its fallback, SHFileOperationW, does not say.
bool recycleBinSaysWhere();

// How many items the trash holds that this process's moves reach: the home
// trash below `dataHome` (the XDG_DATA_HOME the test set) where the trash
// follows the environment; on Windows under Wine the freedesktop trash of the
// Wine process's own environment, where Wine puts them.  Tests compare two
// readings, since under Wine the trash lives as long as the test program.
// -1 where it cannot be counted.
int trashedItems(const QString &dataHome);

// Where the stored folder C:\Users lies: inside the Wine prefix `winePrefix`
// (the test sets WINEPREFIX to it) on Linux; itself on Windows, where the
// tests run in a Wine prefix of their own.
QString usersFolder(const QString &winePrefix);

// Removes the folder at `path` with its contents when the object goes, but
// only when it did not exist as the object was made: a test that writes
// below C:\Users on Windows leaves nothing behind and touches nothing else.
class NewFolder
{
public:
    explicit NewFolder(const QString &path);
    ~NewFolder();
    NewFolder(const NewFolder &) = delete;
    NewFolder &operator=(const NewFolder &) = delete;

private:
    QString m_path;
    bool m_existed = false;
};

// Removes the file or folder at `path` with everything below it, links
// themselves and never what they lead to, whatever the names' encoding:
// QDir's removal skips names that are not UTF-8.  True when nothing is left.
bool removeTree(const QByteArray &path);

// A QTemporaryDir whose removal also takes names that are not UTF-8, which
// QTemporaryDir's own leaves behind with the folders that hold them.
class TemporaryDir : public QTemporaryDir
{
public:
    using QTemporaryDir::QTemporaryDir;
    ~TemporaryDir()
    {
        if (!isValid() || !autoRemove())
            return;
#ifdef Q_OS_WIN
        removeTree(path().toUtf8());
#else
        removeTree(QFile::encodeName(path()));
#endif
    }
    TemporaryDir(const TemporaryDir &) = delete;
    TemporaryDir &operator=(const TemporaryDir &) = delete;
};

// Gives the process a runtime folder of its own (XDG_RUNTIME_DIR) while the
// object lives, where none is set: the Qt application would otherwise make
// $TMPDIR/runtime-$USER and leave it there.  A static object of a test's own
// file, so that it is made before the application and goes after it.  Does
// nothing on Windows, which has no such folder.
class RuntimeFolder
{
public:
    RuntimeFolder();
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;

private:
    QByteArray m_path;
};

// Caps the size of any file this process writes, for the object's lifetime:
// a disk that fills up, for root too.  Where the system has no such cap
// (Windows), active() is false and nothing changes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_active; }
    // Whether the platform has such a cap at all.
    static bool available();

private:
    bool m_active = false;
    qint64 m_saved = 0;
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace TestSystem
