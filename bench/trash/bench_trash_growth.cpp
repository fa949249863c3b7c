// How the cost of one move to the trash changes as the trash fills up, in
// one run, every method with a trash of its own:
//
//   bench_trash_growth same-name [--items N] [--block N] [--dir FOLDER]
//       N files all named same.jpg, one to a folder (like a picture saved in
//       every month), moved by ours, Qt's QFile::moveToTrash, gio trash and
//       send2trash.  Each needs a new name in the trash for every same-named
//       item already there; the cost of each block of items shows how that
//       search grows.
//
//   bench_trash_growth full-trash [--to N] [--block N] [--rounds N] [--dir FOLDER]
//       ours and the floor (create the info file, write it, rename) moving
//       turns of distinct names into a trash that already holds 0, 1 000,
//       10 000, ... up to N entries; several turns at each size.
//
// The methods take turns block by block, in a rotating order, so that drift
// in the machine falls on all of them alike.  gio and send2trash get one
// process per block: their start-up is spread over the block's items.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "error.h"
#include "recyclebin.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_trash_growth: %s: %s\n", what.c_str(), std::strerror(errno));
        std::exit(1);
    }
}

void makeFolder(const std::string &path)
{
    check(mkdir(path.c_str(), 0700) == 0, "mkdir " + path);
}

void writeFile(int dir, const std::string &name, const std::string &content)
{
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    check(fd >= 0, "create " + name);
    check(write(fd, content.data(), content.size()) == ssize_t(content.size()), "write " + name);
    close(fd);
}

int countEntries(const std::string &folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// One method with its own home, trash and items.
struct Method
{
    std::string name;
    std::string home;
    std::string dataHome;
    std::string trash;
    std::vector<std::string> items;
    std::function<void(Method &, const std::vector<std::string> &)> move;
    std::vector<double> blockMicros; // per item, for each block
};

Method makeMethod(const std::string &root, const std::string &name,
                  std::function<void(Method &, const std::vector<std::string> &)> move)
{
    Method m;
    m.name = name;
    m.home = root + "/" + std::to_string(std::hash<std::string> {}(name) % 100000);
    m.dataHome = m.home + "/share";
    m.trash = m.dataHome + "/Trash";
    // Every method finds its trash already there (Qt would otherwise use
    // ./files of the working folder).
    for (const std::string &folder :
         {m.home, m.dataHome, m.trash, m.trash + "/files", m.trash + "/info"})
        makeFolder(folder);
    m.move = std::move(move);
    return m;
}

QProcessEnvironment environmentOf(const Method &m)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(m.home));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(m.dataHome));
    return environment;
}

void runTool(const Method &m, const QString &program, const QStringList &leading,
             const std::vector<std::string> &items)
{
    QStringList arguments = leading;
    for (const std::string &item : items)
        arguments << QString::fromStdString(item);
    QProcess process;
    process.setProcessEnvironment(environmentOf(m));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    check(process.waitForStarted(-1) && process.waitForFinished(-1) && process.exitCode() == 0,
          program.toStdString() + " failed");
}

void moveOurs(Method &, const std::vector<std::string> &items)
{
    RecycleBin bin;
    for (const std::string &item : items)
        bin.moveToTrash(item);
}

void moveQt(Method &, const std::vector<std::string> &items)
{
    for (const std::string &item : items)
        check(QFile::moveToTrash(QString::fromStdString(item)), "Qt: " + item);
}

void moveGio(Method &m, const std::vector<std::string> &items)
{
    runTool(m, QStringLiteral("gio"), {QStringLiteral("trash")}, items);
}

void moveSend2trash(Method &m, const std::vector<std::string> &items)
{
    // Debian's own interpreter, where python3-send2trash lives.
    runTool(m, QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("send2trash")}, items);
}

// The floor: exactly the work the Trash asks for, names known to be free.
void moveFloor(Method &m, const std::vector<std::string> &items)
{
    const int info = open((m.trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int files = open((m.trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(info >= 0 && files >= 0, "open " + m.trash);
    for (const std::string &item : items) {
        const std::string name = item.substr(item.rfind('/') + 1);
        writeFile(info, name + ".trashinfo",
                  "[Trash Info]\nPath=" + item + "\nDeletionDate=2026-01-01T00:00:00\n");
        check(renameat(AT_FDCWD, item.c_str(), files, name.c_str()) == 0, "rename " + item);
    }
    close(info);
    close(files);
}

// One turn of every method on block `b` of its items, in an order that
// rotates from block to block.
void takeTurns(std::vector<Method> &methods, std::size_t begin, std::size_t end, std::size_t round)
{
    for (std::size_t k = 0; k < methods.size(); ++k) {
        Method &m = methods[(k + round) % methods.size()];
        const std::vector<std::string> part(m.items.begin() + begin, m.items.begin() + end);
        // For the methods that run in this process; tools get theirs.
        qputenv("HOME", QByteArray::fromStdString(m.home));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m.dataHome));
        const auto start = std::chrono::steady_clock::now();
        try {
            m.move(m, part);
        } catch (const Error &e) {
            std::fprintf(stderr, "bench_trash_growth: %s: %s\n", m.name.c_str(), e.what());
            std::exit(1);
        }
        const std::chrono::duration<double, std::micro> spent
            = std::chrono::steady_clock::now() - start;
        m.blockMicros.push_back(spent.count() / double(end - begin));
    }
}

void checkTrash(const Method &m, int expected)
{
    const int inTrash = countEntries(m.trash + "/files");
    const int infos = countEntries(m.trash + "/info");
    if (inTrash != expected || infos != expected) {
        std::fprintf(stderr, "bench_trash_growth: %s left %d items and %d info files, not %d\n",
                     m.name.c_str(), inTrash, infos, expected);
        std::exit(1);
    }
}

int sameName(const std::string &root, int count, int block)
{
    std::vector<Method> methods;
    methods.push_back(makeMethod(root, "ours", moveOurs));
    methods.push_back(makeMethod(root, "Qt moveToTrash", moveQt));
    methods.push_back(makeMethod(root, "gio trash", moveGio));
    methods.push_back(makeMethod(root, "send2trash", moveSend2trash));
    for (Method &m : methods) {
        const std::string items = m.home + "/items";
        makeFolder(items);
        for (int i = 0; i < count; ++i) {
            const std::string folder = items + "/" + std::to_string(100000 + i);
            makeFolder(folder);
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            writeFile(fd, "same.jpg", "picture " + std::to_string(i) + "\n");
            close(fd);
            m.items.push_back(folder + "/same.jpg");
        }
    }
    sync();

    std::printf("%d files named same.jpg per method, blocks of %d\n\n", count, block);
    std::printf("%-22s", "already in the trash");
    for (const Method &m : methods)
        std::printf(" %16s", m.name.c_str());
    std::printf("   (us per item)\n");
    std::size_t round = 0;
    for (int begin = 0; begin < count; begin += block, ++round) {
        const int end = std::min(count, begin + block);
        takeTurns(methods, begin, end, round);
        std::printf("%-22d", begin);
        for (const Method &m : methods)
            std::printf(" %16.1f", m.blockMicros.back());
        std::printf("\n");
        std::fflush(stdout);
    }
    for (const Method &m : methods)
        checkTrash(m, count);

    std::printf("\n%-30s %16s %16s %12s\n", "", "first block", "last block", "last/first");
    for (const Method &m : methods) {
        double total = 0;
        for (double micros : m.blockMicros)
            total += micros * block / 1e6;
        std::printf("%-30s %13.1f us %13.1f us %11.2fx   (%.1f s in all)\n", m.name.c_str(),
                    m.blockMicros.front(), m.blockMicros.back(),
                    m.blockMicros.back() / m.blockMicros.front(), total);
    }
    const Method &ours = methods.front();
    std::printf("\n%-30s %16s %16s\n", "", "first block", "last block");
    for (std::size_t i = 1; i < methods.size(); ++i) {
        const std::string label = methods[i].name + " / ours";
        std::printf("%-30s %15.2fx %15.2fx\n", label.c_str(),
                    methods[i].blockMicros.front() / ours.blockMicros.front(),
                    methods[i].blockMicros.back() / ours.blockMicros.back());
    }
    return 0;
}

// Fills `m`'s trash up to `entries` entries with distinct names, an empty
// file in files/ and its info file for each.
void fillTrash(const Method &m, int from, int entries)
{
    const int info = open((m.trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int files = open((m.trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(info >= 0 && files >= 0, "open " + m.trash);
    for (int i = from; i < entries; ++i) {
        const std::string name = "old-" + std::to_string(i) + ".jpg";
        writeFile(files, name, "");
        writeFile(info, name + ".trashinfo",
                  "[Trash Info]\nPath=/home/someone/" + name
                      + "\nDeletionDate=2025-01-01T00:00:00\n");
    }
    close(info);
    close(files);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int fullTrash(const std::string &root, int to, int block, int rounds)
{
    std::vector<int> levels {0};
    for (int level = 1000; level <= to; level *= 10)
        levels.push_back(level);
    std::vector<Method> methods;
    methods.push_back(makeMethod(root, "ours", moveOurs));
    methods.push_back(makeMethod(root, "floor", moveFloor));
    const int perLevel = rounds * block;
    const int count = int(levels.size()) * perLevel;
    for (Method &m : methods) {
        const std::string items = m.home + "/items";
        makeFolder(items);
        const int fd = open(items.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < count; ++i) {
            const std::string name = "IMG_" + std::to_string(100000 + i) + ".jpg";
            writeFile(fd, name, "picture " + std::to_string(i) + "\n");
            m.items.push_back(items + "/" + name);
        }
        close(fd);
    }

    std::printf("%d turns of %d distinct names each into a trash already holding:\n\n", rounds,
                block);
    std::printf("%-10s %13s %13s %24s %14s\n", "entries", "ours us/item", "floor us/item",
                "ours / floor (range)", "ours / empty");
    int filled = 0;
    double oursEmpty = 0;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        // The items moved at earlier levels are entries too.
        const int wanted = levels[l] - int(l) * perLevel;
        for (const Method &m : methods)
            fillTrash(m, filled, std::max(filled, wanted));
        filled = std::max(filled, wanted);
        sync();
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r) {
            const std::size_t begin = l * perLevel + r * block;
            takeTurns(methods, begin, begin + block, r);
            ratios.push_back(methods[0].blockMicros.back() / methods[1].blockMicros.back());
        }
        const std::vector<double> ours(methods[0].blockMicros.end() - rounds,
                                       methods[0].blockMicros.end());
        const std::vector<double> floor(methods[1].blockMicros.end() - rounds,
                                        methods[1].blockMicros.end());
        if (l == 0)
            oursEmpty = median(ours);
        std::printf("%-10d %13.1f %13.1f %10.2fx (%.2f - %.2f) %13.2fx\n", levels[l], median(ours),
                    median(floor), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), median(ours) / oursEmpty);
        std::fflush(stdout);
    }
    for (const Method &m : methods)
        checkTrash(m, filled + count);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: bench_trash_growth same-name|full-trash [--items N] "
                     "[--to N] [--block N] [--rounds N] [--dir FOLDER]\n");
        return 2;
    }
    const QString mode = args[1];
    const bool same = mode == QLatin1String("same-name");
    int items = 10000;
    int to = 1000000;
    int block = same ? 1000 : 500;
    int rounds = 5;
    QString base = QDir::tempPath();
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--items"))
            items = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--to"))
            to = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--block"))
            block = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
    }
    if (block <= 0 || items <= 0 || rounds <= 0 || (!same && mode != QLatin1String("full-trash")))
        return 2;
    QTemporaryDir scratch(base + QStringLiteral("/bench_trash_growth-XXXXXX"));
    check(scratch.isValid(), "cannot make a scratch folder in " + base.toStdString());
    const std::string root = scratch.path().toStdString();
    return same ? sameName(root, items, block) : fullTrash(root, to, block, rounds);
}
