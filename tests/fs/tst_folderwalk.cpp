// The floor that every walk below an account folder stands on.  A link
// anywhere on the way must stop the walk with ELOOP, whatever its depth and
// wherever it leads; a file with ENOTDIR; a missing folder with ENOENT, or be
// made when asked, never through a link; and `reached` must name the place
// that failed, since the messages a user reads are built from it.  A
// descriptor must close exactly once, however it is moved.

#include <cerrno>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include "error.h"
#include "folderwalk.h"

namespace {

// When set, close() succeeds but leaves errno at EIO, as a close that
// reports a late write error would.
bool closeSetsErrno = false;

} // namespace

// Stands in front of the C library's close for this program, the floor
// linked into it included.
extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const int result = next(fd);
    if (closeSetsErrno)
        errno = EIO;
    return result;
}

namespace {

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// The folder open at `fd` is the one at `path`.
bool isFolderAt(int fd, const std::string &path)
{
    struct stat open;
    struct stat named;
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && S_ISDIR(open.st_mode)
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

class TestFolderWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void walkDown_data();
    void walkDown();
    void makesMissing_data();
    void makesMissing();
    void startsFromNothing();
    void statusAt_data();
    void statusAt();
    void statusFailsLoudly();
    void descriptorClosesOnce();
    void descriptorKeepsErrno_data();
    void descriptorKeepsErrno();

private:
    std::string m_root;
    std::string m_outside;
    QTemporaryDir m_dir;

    void mkdirs(const std::string &path);
};

void TestFolderWalk::mkdirs(const std::string &relative)
{
    std::string path = m_root;
    std::size_t pos = 0;
    while (pos <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', pos), relative.size());
        path += "/" + relative.substr(pos, end - pos);
        QVERIFY2(mkdir(path.c_str(), 0700) == 0 || errno == EEXIST, path.c_str());
        pos = end + 1;
    }
}

// root/a/b/c/d, a link in place of a folder at each depth, a file among the
// folders, and a folder outside that every link leads to.
void TestFolderWalk::init()
{
    QVERIFY(m_dir.isValid());
    const std::string base = QFile::encodeName(m_dir.path()).toStdString();
    m_root = base + "/root";
    m_outside = base + "/outside";
    QVERIFY(system(("rm -rf '" + m_root + "' '" + m_outside + "'").c_str()) == 0);
    QVERIFY(mkdir(m_root.c_str(), 0700) == 0);
    QVERIFY(mkdir(m_outside.c_str(), 0700) == 0);
    QVERIFY(mkdir((m_outside + "/x").c_str(), 0700) == 0);
    mkdirs("a/b/c/d");
    for (const char *link : {"l1", "a/l2", "a/b/l3", "a/b/c/l4"})
        QVERIFY(symlink(m_outside.c_str(), (m_root + "/" + link).c_str()) == 0);
    const int file = open((m_root + "/a/b/file").c_str(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(file >= 0);
    close(file);
}

void TestFolderWalk::walkDown_data()
{
    QTest::addColumn<QString>("below");
    QTest::addColumn<int>("error");
    // What `reached` holds after the walk, relative to the root.
    QTest::addColumn<QString>("reached");

    QTest::newRow("empty: the folder itself") << "" << 0 << "";
    QTest::newRow("one down") << "a" << 0 << "/a";
    QTest::newRow("four down") << "a/b/c/d" << 0 << "/a/b/c/d";
    QTest::newRow("a link at depth 1") << "l1" << ELOOP << "/l1";
    QTest::newRow("a link at depth 2") << "a/l2" << ELOOP << "/a/l2";
    QTest::newRow("a link at depth 3") << "a/b/l3/x" << ELOOP << "/a/b/l3";
    QTest::newRow("a link at depth 4, last") << "a/b/c/l4" << ELOOP << "/a/b/c/l4";
    QTest::newRow("a file where a folder goes") << "a/b/file/c" << ENOTDIR << "/a/b/file";
    QTest::newRow("a file, last") << "a/b/file" << ENOTDIR << "/a/b/file";
    QTest::newRow("missing in the middle") << "a/gone/c" << ENOENT << "/a/gone";
    QTest::newRow("missing, last") << "a/b/c/gone" << ENOENT << "/a/b/c/gone";
    QTest::newRow("dot-dot") << "a/../a" << EINVAL << "/a/..";
    QTest::newRow("dot") << "a/./b" << EINVAL << "/a/.";
    QTest::newRow("doubled slash") << "a//b" << EINVAL << "/a/";
    QTest::newRow("trailing slash: the folder") << "a/b/" << 0 << "/a/b";
    QTest::newRow("leading slash") << "/a" << EINVAL << "/";
}

void TestFolderWalk::walkDown()
{
    QFETCH(QString, below);
    QFETCH(int, error);
    QFETCH(QString, reached);
    const std::string path = below.toStdString();

    std::string walked = m_root;
    errno = 0;
    const UniqueFd folder
        = ::walkDown(UniqueFd(open(m_root.c_str(), O_RDONLY | O_DIRECTORY)), path, walked);
    const int got = folder.valid() ? 0 : errno;
    QCOMPARE(got, error);
    QCOMPARE(QString::fromStdString(walked), QString::fromStdString(m_root) + reached);
    if (error == 0)
        QVERIFY(isFolderAt(folder.get(), m_root + reached.toStdString()));
}

void TestFolderWalk::makesMissing_data()
{
    QTest::addColumn<QString>("below");
    QTest::addColumn<int>("error");

    QTest::newRow("one missing") << "a/b/new" << 0;
    QTest::newRow("three missing") << "a/new/newer/newest" << 0;
    QTest::newRow("all there") << "a/b/c/d" << 0;
    QTest::newRow("through a link") << "a/l2/new" << ELOOP;
    QTest::newRow("through a file") << "a/b/file/new" << ENOTDIR;
}

void TestFolderWalk::makesMissing()
{
    QFETCH(QString, below);
    QFETCH(int, error);
    const std::string path = below.toStdString();

    std::string walked = m_root;
    const UniqueFd folder = ::walkDown(UniqueFd(open(m_root.c_str(), O_RDONLY | O_DIRECTORY)), path,
                                       walked, MissingFolder::Make);
    QCOMPARE(folder.valid() ? 0 : errno, error);
    if (error == 0)
        QVERIFY(isFolderAt(folder.get(), m_root + "/" + path));
    // Whatever happened, nothing was made where a link leads.
    struct stat st;
    QCOMPARE(stat((m_outside + "/new").c_str(), &st), -1);
}

// An account folder that could not be opened leaves its errno for the
// caller to report.
void TestFolderWalk::startsFromNothing()
{
    std::string walked = m_root + "/none";
    const UniqueFd folder
        = ::walkDown(UniqueFd(open(walked.c_str(), O_RDONLY | O_DIRECTORY)), "a", walked);
    QVERIFY(!folder.valid());
    QCOMPARE(errno, ENOENT);
    QCOMPARE(QString::fromStdString(walked), QString::fromStdString(m_root + "/none"));
}

void TestFolderWalk::statusAt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("there");
    QTest::addColumn<int>("type");

    QTest::newRow("a folder") << "a" << true << int(S_IFDIR);
    QTest::newRow("a file") << "a/b/file" << true << int(S_IFREG);
    QTest::newRow("a link, as itself") << "l1" << true << int(S_IFLNK);
    QTest::newRow("nothing") << "none" << false << 0;
    QTest::newRow("nothing below a missing folder") << "none/x" << false << 0;
}

void TestFolderWalk::statusAt()
{
    QFETCH(QString, name);
    QFETCH(bool, there);
    QFETCH(int, type);

    const UniqueFd root(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
    struct stat st
    {
    };
    QCOMPARE(::statusAt(root.get(), name.toStdString(), st, "shown"), there);
    if (there)
        QCOMPARE(int(st.st_mode & S_IFMT), type);
}

// Anything but "nothing there" is said, with the name the caller gave.
void TestFolderWalk::statusFailsLoudly()
{
    const UniqueFd root(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
    struct stat st;
    try {
        ::statusAt(root.get(), "a/b/file/below", st, "the shown name");
        QFAIL("a file's child was taken for missing");
    } catch (const Error &e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith(QStringLiteral("cannot read the status of the shown name: ")),
                 e.what());
    }
}

void TestFolderWalk::descriptorClosesOnce()
{
    const int first = open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
    QVERIFY(first >= 0);
    UniqueFd a(first);
    {
        UniqueFd b(std::move(a));
        QCOMPARE(a.get(), -1);
        UniqueFd c;
        c = std::move(b);
        QCOMPARE(b.get(), -1);
        QCOMPARE(c.get(), first);
        c = std::move(c);
        QVERIFY(isOpen(first));

        // A holder given another descriptor closes the one it held.
        UniqueFd replaced(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
        const int old = replaced.get();
        UniqueFd fresh(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
        const int kept = fresh.get();
        replaced = std::move(fresh);
        QVERIFY(!isOpen(old));
        QCOMPARE(replaced.get(), kept);
        QVERIFY(isOpen(kept));
    }
    QVERIFY(!isOpen(first));

    // The number is handed out again: the moved-from holders must leave the
    // new descriptor alone.
    const int again = open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
    QCOMPARE(again, first);
    a.reset();
    QVERIFY(isOpen(again));

    // Released, it is the caller's; reset, the old one closes and the new
    // one is held.
    UniqueFd held(again);
    QCOMPARE(held.release(), again);
    QVERIFY(isOpen(again));
    const int other = open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
    held.reset(again);
    held.reset(other);
    QVERIFY(!isOpen(again));
    QVERIFY(isOpen(other));
    held.reset(other);
    QVERIFY(isOpen(other));
}

// The failure that made a caller give up is still in errno after the
// descriptors on its way have closed, even where closing them would say
// something else.
void TestFolderWalk::descriptorKeepsErrno_data()
{
    QTest::addColumn<QString>("below");
    QTest::addColumn<int>("error");

    QTest::newRow("missing below two folders") << "a/b/gone" << ENOENT;
    QTest::newRow("a link below two folders") << "a/b/l3" << ELOOP;
    QTest::newRow("not a plain name") << "a/b/.." << EINVAL;
}

void TestFolderWalk::descriptorKeepsErrno()
{
    QFETCH(QString, below);
    QFETCH(int, error);

    std::string walked = m_root;
    UniqueFd root(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
    QVERIFY(root.valid());
    closeSetsErrno = true;
    const UniqueFd folder = ::walkDown(std::move(root), below.toStdString(), walked);
    const int got = errno;
    closeSetsErrno = false;
    QVERIFY(!folder.valid());
    QCOMPARE(got, error);

    // The same for a descriptor that goes out of scope or is replaced.
    {
        UniqueFd fd(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
        closeSetsErrno = true;
        errno = ENOSPC;
        fd = UniqueFd();
        QCOMPARE(errno, ENOSPC);
        fd.reset(open(m_root.c_str(), O_RDONLY | O_DIRECTORY));
        errno = EACCES;
    }
    const int afterScope = errno;
    closeSetsErrno = false;
    QCOMPARE(afterScope, EACCES);
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"
