// Per-item cost of moving small files and folders to the trash: our layer
// against gio, trash-cli, Qt's QFile::moveToTrash, and a bare loop that only
// creates the info file, writes it and renames the item (the floor).  Every
// method gets an identical fresh copy of the items and a trash of its own, in
// one run on the same file system.
//
//   bench_trash [--files N] [--folders N] [--dir FOLDER]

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
#include <QStandardPaths>
#include <QTemporaryDir>

#include "error.h"
#include "recyclebin.h"

namespace {

// Items per turn of a method.  A tool gets one process per turn, so its
// start-up is spread thin over the items, as for a caller that batches.
constexpr std::size_t fileSlice = 2000;
constexpr std::size_t folderSlice = 500;

struct Items
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

void check(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_trash: %s: %s\n", what.c_str(), std::strerror(errno));
        std::exit(1);
    }
}

void writeSmallFile(const std::string &path, int i)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(fd >= 0, "cannot create " + path);
    const std::string content = "small file " + std::to_string(i) + "\n";
    check(write(fd, content.data(), content.size()) == ssize_t(content.size()), "write " + path);
    close(fd);
}

// 100 files to a folder, like a month folder of chat pictures; each item
// folder holds three files.
Items makeItems(const std::string &root, int files, int folders)
{
    Items items;
    check(mkdir(root.c_str(), 0755) == 0, "mkdir " + root);
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/f" + std::to_string(i / 100);
        if (i % 100 == 0)
            check(mkdir(folder.c_str(), 0755) == 0, "mkdir " + folder);
        items.files.push_back(folder + "/IMG_" + std::to_string(100000 + i) + ".jpg");
        writeSmallFile(items.files.back(), i);
    }
    const std::string months = root + "/months";
    check(mkdir(months.c_str(), 0755) == 0, "mkdir " + months);
    for (int i = 0; i < folders; ++i) {
        items.folders.push_back(months + "/" + std::to_string(200000 + i));
        const std::string &folder = items.folders.back();
        check(mkdir(folder.c_str(), 0755) == 0, "mkdir " + folder);
        for (int j = 0; j < 3; ++j)
            writeSmallFile(folder + "/" + std::to_string(j) + ".dat", j);
    }
    return items;
}

int countEntries(const std::string &folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

using Method = std::function<void(const std::vector<std::string> &)>;

// The floor: exactly the work the Trash asks for and nothing else.
void bareLoop(const std::string &trash, const std::vector<std::string> &items)
{
    const int info = open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int files = open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(info >= 0 && files >= 0, "open " + trash);
    for (const std::string &item : items) {
        const std::string name = item.substr(item.rfind('/') + 1);
        const std::string text
            = "[Trash Info]\nPath=" + item + "\nDeletionDate=2026-01-01T00:00:00\n";
        const int fd = openat(info, (name + ".trashinfo").c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        check(fd >= 0, "create info for " + item);
        check(write(fd, text.data(), text.size()) == ssize_t(text.size()), "write info");
        close(fd);
        check(renameat(AT_FDCWD, item.c_str(), files, name.c_str()) == 0, "rename " + item);
    }
    close(info);
    close(files);
}

void runTool(const QString &program, const QStringList &leading,
             const std::vector<std::string> &items, const QProcessEnvironment &environment)
{
    QStringList arguments = leading;
    for (const std::string &item : items)
        arguments << QString::fromStdString(item);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    check(process.waitForStarted(-1) && process.waitForFinished(-1) && process.exitCode() == 0,
          program.toStdString() + " failed");
}

struct Result
{
    std::string name;
    double files = 0; // microseconds per item
    double folders = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int fileCount = 20000;
    int folderCount = 2000;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--files"))
            fileCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--folders"))
            folderCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
    }
    QTemporaryDir scratch(base + QStringLiteral("/bench_trash-XXXXXX"));
    check(scratch.isValid(), "cannot make a scratch folder in " + base.toStdString());
    const std::string root = scratch.path().toStdString();

    struct Entry
    {
        const char *name;
        std::function<Method(const std::string &trash, const QProcessEnvironment &)> make;
    };
    const std::vector<Entry> methods {
        {"floor: create, write, rename",
         [](const std::string &trash, const QProcessEnvironment &) {
             return [trash](const std::vector<std::string> &items) { bareLoop(trash, items); };
         }},
        {"ours (RecycleBin)",
         [](const std::string &, const QProcessEnvironment &) {
             return [](const std::vector<std::string> &items) {
                 RecycleBin bin;
                 for (const std::string &item : items)
                     bin.moveToTrash(item);
             };
         }},
        {"Qt QFile::moveToTrash",
         [](const std::string &, const QProcessEnvironment &) {
             return [](const std::vector<std::string> &items) {
                 for (const std::string &item : items)
                     check(QFile::moveToTrash(QString::fromStdString(item)), "Qt: " + item);
             };
         }},
        {"gio trash",
         [](const std::string &, const QProcessEnvironment &environment) {
             return [environment](const std::vector<std::string> &items) {
                 runTool(QStringLiteral("gio"), {QStringLiteral("trash")}, items, environment);
             };
         }},
        {"trash-put (trash-cli)",
         [](const std::string &, const QProcessEnvironment &environment) {
             return [environment](const std::vector<std::string> &items) {
                 runTool(QStringLiteral("trash-put"), {}, items, environment);
             };
         }},
    };

    std::printf("%d small files and %d folders of 3 files, per method, in %s\n", fileCount,
                folderCount, root.c_str());
    struct Run
    {
        std::string home;
        std::string dataHome;
        std::string trash;
        Items items;
        Method method;
        Result result;
    };
    std::vector<Run> runs;
    for (std::size_t m = 0; m < methods.size(); ++m) {
        const std::string own = root + "/m" + std::to_string(m);
        check(mkdir(own.c_str(), 0755) == 0, "mkdir " + own);
        const std::string dataHome = own + "/share";
        Run run;
        run.home = own;
        run.dataHome = dataHome;
        run.trash = dataHome + "/Trash";
        // Every method finds its trash already there (Qt would otherwise
        // use ./files of the working folder).
        for (const std::string &folder :
             {dataHome, run.trash, run.trash + "/files", run.trash + "/info"})
            check(mkdir(folder.c_str(), 0700) == 0, "mkdir " + folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(own));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
        run.items = makeItems(own + "/items", fileCount, folderCount);
        run.method = methods[m].make(run.trash, environment);
        run.result.name = methods[m].name;
        runs.push_back(std::move(run));
    }
    sync();

    // The methods take turns on slices of their items, in a rotating order,
    // so that drift in the machine (writeback, the journal) falls on all of
    // them alike.
    for (const bool folders : {false, true}) {
        const std::size_t total = folders ? folderCount : fileCount;
        const std::size_t slice = folders ? folderSlice : fileSlice;
        for (std::size_t start = 0, round = 0; start < total; start += slice, ++round) {
            for (std::size_t k = 0; k < runs.size(); ++k) {
                Run &run = runs[(k + round) % runs.size()];
                const std::vector<std::string> &all = folders ? run.items.folders : run.items.files;
                const std::vector<std::string> part(all.begin() + start,
                                                    all.begin() + std::min(total, start + slice));
                // Environment for the in-process methods; tools get theirs.
                qputenv("HOME", QByteArray::fromStdString(run.home));
                qputenv("XDG_DATA_HOME", QByteArray::fromStdString(run.dataHome));
                const auto begin = std::chrono::steady_clock::now();
                try {
                    run.method(part);
                } catch (const Error &e) {
                    std::fprintf(stderr, "bench_trash: %s: %s\n", run.result.name.c_str(),
                                 e.what());
                    return 1;
                }
                const std::chrono::duration<double, std::micro> spent
                    = std::chrono::steady_clock::now() - begin;
                (folders ? run.result.folders : run.result.files) += spent.count() / total;
            }
        }
    }

    std::vector<Result> results;
    for (const Run &run : runs) {
        const int inTrash = countEntries(run.trash + "/files");
        const int infos = countEntries(run.trash + "/info");
        if (inTrash != fileCount + folderCount || infos != inTrash) {
            std::fprintf(stderr, "bench_trash: %s left %d items and %d info files in the trash\n",
                         run.result.name.c_str(), inTrash, infos);
            return 1;
        }
        results.push_back(run.result);
        std::printf("  %-30s %8.1f us/file %8.1f us/folder\n", run.result.name.c_str(),
                    run.result.files, run.result.folders);
    }

    const Result &floor = results[0];
    const Result &ours = results[1];
    std::printf("\n%-30s %14s %14s\n", "", "files", "folders");
    std::printf("%-30s %13.2fx %13.2fx   (target: at most 1.30x)\n", "ours / floor",
                ours.files / floor.files, ours.folders / floor.folders);
    for (std::size_t i = 2; i < results.size(); ++i) {
        const std::string label = results[i].name + " / ours";
        std::printf("%-30s %13.2fx %13.2fx   (target: above 1x)\n", label.c_str(),
                    results[i].files / ours.files, results[i].folders / ours.folders);
    }
    return 0;
}
