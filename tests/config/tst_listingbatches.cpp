// OpenFolder::list reads a folder in batches and takes the statuses of a
// batch on several threads while it reads the next one.  Whatever the number
// of cores, every entry must come out once, in the folder's own order, with
// its own kind and time, and a status that cannot be read must fail the
// listing at that entry: none after it visited, all before it.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include "error.h"
#include "folderlisting.h"

namespace {

// The name whose status fstatat refuses, when set; read by every thread.
std::atomic<const char *> refusedName {nullptr};
// When set, every status takes this long, as on a cold disk; each is counted.
std::atomic<int> statusMilliseconds {0};
std::atomic<int> statusesRead {0};

} // namespace

// Stands in front of the C library's fstatat for this program, the listing
// linked into it included.
extern "C" int fstatat(int folder, const char *name, struct stat *st, int flags)
{
    using Fstatat = int (*)(int, const char *, struct stat *, int);
    static const auto next = reinterpret_cast<Fstatat>(dlsym(RTLD_NEXT, "fstatat"));
    const char *refused = refusedName.load();
    if (refused && std::strcmp(name, refused) == 0) {
        errno = EIO;
        return -1;
    }
    if (const int wait = statusMilliseconds.load()) {
        usleep(useconds_t(wait) * 1000);
        ++statusesRead;
    }
    return next(folder, name, st, flags);
}

namespace {

struct Seen
{
    std::string name;
    FolderEntry::Kind kind;
    qint64 seconds;
    long nanoseconds;
};

// The names as the folder gives them, which is the order a listing keeps.
std::vector<std::string> folderOrder(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent *d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    }
    closedir(dir);
    return names;
}

// Entry i is a file last changed at second 1e9 + i (nanosecond i), except
// every 97th, a folder, and every 89th, a link to nowhere with a time of its
// own: a file's time tells which entry it came from.
bool makeFolder(const std::string &path, int count)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    bool made = true;
    for (int i = 0; i < count && made; ++i) {
        const std::string name = "entry" + std::to_string(i);
        const timespec times[2] = {{1000000000 + i, i}, {1000000000 + i, i}};
        if (i % 97 == 1) {
            made = mkdirat(fd, name.c_str(), 0700) == 0;
        } else if (i % 89 == 2) {
            made = symlinkat("nowhere", fd, name.c_str()) == 0
                && utimensat(fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
        } else {
            const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            made = file >= 0 && futimens(file, times) == 0;
            if (file >= 0)
                close(file);
        }
    }
    close(fd);
    return made;
}

FolderEntry::Kind expectedKind(int i)
{
    return i % 97 == 1 ? FolderEntry::Kind::Folder
        : i % 89 == 2  ? FolderEntry::Kind::Link
                       : FolderEntry::Kind::File;
}

// Runs the listing on one core or on all this process may use.
class Cores
{
public:
    explicit Cores(bool one)
    {
        CPU_ZERO(&m_saved);
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        if (one) {
            cpu_set_t single;
            CPU_ZERO(&single);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &m_saved)) {
                    CPU_SET(cpu, &single);
                    break;
                }
            }
            sched_setaffinity(0, sizeof single, &single);
        }
    }
    ~Cores() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    Cores(const Cores &) = delete;
    Cores &operator=(const Cores &) = delete;

private:
    cpu_set_t m_saved;
};

} // namespace

class TestListingBatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyEntryOnceInOrder_data();
    void everyEntryOnceInOrder();
    void refusedStatusStopsThere_data();
    void refusedStatusStopsThere();
    void slowStatusesKeepVisitsClose();
};

void TestListingBatches::everyEntryOnceInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("oneCore");
    QTest::addColumn<bool>("timed");
    // Around the size at which helpers are woken and around the batch size.
    for (const int count : {0, 1, 255, 256, 2047, 2048, 2049, 4096, 9000}) {
        for (const bool oneCore : {true, false}) {
            const QByteArray name
                = QByteArray::number(count) + (oneCore ? " one core" : " all cores");
            QTest::newRow(name + ", times") << count << oneCore << true;
        }
    }
    QTest::newRow("9000 all cores, kinds only") << 9000 << false << false;
}

void TestListingBatches::everyEntryOnceInOrder()
{
    QFETCH(int, count);
    QFETCH(bool, oneCore);
    QFETCH(bool, timed);
    QTemporaryDir dir;
    const std::string path = nativePath(dir.path());
    QVERIFY(makeFolder(path, count));

    std::vector<Seen> seen;
    {
        const Cores cores(oneCore);
        OpenFolder::account(path).list(timed ? ListingDetail::KindAndModified : ListingDetail::Kind,
                                       [&](const EntryView &entry) {
                                           seen.push_back({std::string(entry.name), entry.kind,
                                                           entry.modifiedSeconds,
                                                           entry.modifiedNanoseconds});
                                       });
    }

    const std::vector<std::string> order = folderOrder(path);
    QCOMPARE(int(order.size()), count);
    QCOMPARE(seen.size(), order.size());
    for (std::size_t k = 0; k < seen.size(); ++k) {
        QCOMPARE(seen[k].name, order[k]);
        const int i = std::stoi(seen[k].name.substr(std::strlen("entry")));
        QCOMPARE(int(seen[k].kind), int(expectedKind(i)));
        const bool hasTime = timed && expectedKind(i) != FolderEntry::Kind::Folder;
        QCOMPARE(seen[k].seconds, hasTime ? qint64(1000000000 + i) : qint64(0));
        QCOMPARE(seen[k].nanoseconds, hasTime ? long(i) : 0L);
    }
}

void TestListingBatches::refusedStatusStopsThere_data()
{
    QTest::addColumn<int>("position"); // of the refused entry, in the folder's order
    QTest::addColumn<bool>("oneCore");
    // First of all, inside the first batch, at the end of one batch, at the
    // start of the next, and deep in a later one.
    for (const int position : {0, 300, 2047, 2048, 4500}) {
        for (const bool oneCore : {true, false}) {
            const QByteArray name = "entry " + QByteArray::number(position)
                + (oneCore ? ", one core" : ", all cores");
            QTest::newRow(name) << position << oneCore;
        }
    }
}

void TestListingBatches::refusedStatusStopsThere()
{
    QFETCH(int, position);
    QFETCH(bool, oneCore);
    QTemporaryDir dir;
    const std::string path = nativePath(dir.path());
    QVERIFY(makeFolder(path, 5000));
    const std::vector<std::string> order = folderOrder(path);
    // The entry refused must be one whose status is read: a file.
    std::size_t at = std::size_t(position);
    while (at < order.size()
           && expectedKind(std::stoi(order[at].substr(std::strlen("entry"))))
               != FolderEntry::Kind::File)
        ++at;
    QVERIFY(at < order.size());

    std::vector<std::string> visited;
    QString message;
    {
        const Cores cores(oneCore);
        refusedName = order[at].c_str();
        try {
            OpenFolder::account(path).list(
                ListingDetail::KindAndModified,
                [&](const EntryView &entry) { visited.emplace_back(entry.name); });
        } catch (const Error &error) {
            message = QString::fromUtf8(error.what());
        }
        refusedName = nullptr;
    }
    QVERIFY2(message.contains(QString::fromStdString("/" + order[at])), qPrintable(message));
    QCOMPARE(visited, std::vector<std::string>(order.begin(), order.begin() + long(at)));
}

// A scan lets its window repaint as entries are visited, and none is visited
// while a batch is read: where statuses are slow, batches must stay small,
// so that the listing never runs far ahead of what it has handed on.
void TestListingBatches::slowStatusesKeepVisitsClose()
{
    QTemporaryDir dir;
    const std::string path = nativePath(dir.path());
    constexpr int count = 800;
    QVERIFY(makeFolder(path, count));

    int visited = 0;
    int furthestAhead = 0;
    statusesRead = 0;
    statusMilliseconds = 1;
    OpenFolder::account(path).list(ListingDetail::KindAndModified, [&](const EntryView &) {
        ++visited;
        // Past the first batches, which start at a size made for a warm cache.
        if (visited > count / 2)
            furthestAhead = std::max(furthestAhead, statusesRead.load() - visited);
    });
    statusMilliseconds = 0;
    QCOMPARE(visited, count);
    QVERIFY2(furthestAhead <= 256, qPrintable(QString::number(furthestAhead)));
}

QTEST_GUILESS_MAIN(TestListingBatches)
#include "tst_listingbatches.moc"
