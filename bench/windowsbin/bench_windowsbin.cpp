// Per-item cost of the Windows Recycle Bin layer against Qt's
// QFile::moveToTrash, and a floor that makes only the shell's call for each
// item, with the layer's flags and none of its checks.  Meant to be run under Wine by run.sh: there
// the layer takes its SHFileOperationW path, one item at a time, and every item lands in the Linux
// side's trash of the Wine process's own XDG_DATA_HOME.
//
//   bench_windowsbin --dir FOLDER [--files N] [--folders N]

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "error.h"
#include "itemlist.h"
#include "recyclebin.h"

namespace {

// Items per turn of a method.
constexpr std::size_t fileSlice = 200;
constexpr std::size_t folderSlice = 20;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_windowsbin: %s\n", what.c_str());
    std::exit(1);
}

void check(bool ok, const std::string &what)
{
    if (!ok)
        fail(what);
}

void writeSmallFile(const QString &path, int i)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::NewOnly),
          "cannot create " + path.toStdString());
    check(file.write("small file " + QByteArray::number(i) + '\n') > 0,
          "write " + path.toStdString());
}

struct Items
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// 100 files to a folder, like a month folder of chat pictures; each item
// folder holds three files.  Names carry the method's tag, since all methods
// share the one trash of the process.
Items makeItems(const QString &root, const QString &tag, int files, int folders)
{
    Items items;
    QDir dir;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0)
            check(dir.mkpath(folder), "mkdir " + folder.toStdString());
        const QString path = folder + QStringLiteral("/%1_IMG_%2.jpg").arg(tag).arg(100000 + i);
        writeSmallFile(path, i);
        items.files.push_back(QDir::toNativeSeparators(path).toStdString());
    }
    for (int i = 0; i < folders; ++i) {
        const QString folder = root + QStringLiteral("/months/%1_%2").arg(tag).arg(200000 + i);
        check(dir.mkpath(folder), "mkdir " + folder.toStdString());
        for (int j = 0; j < 3; ++j)
            writeSmallFile(folder + QStringLiteral("/%1.dat").arg(j), j);
        items.folders.push_back(QDir::toNativeSeparators(folder).toStdString());
    }
    return items;
}

std::wstring wide(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

// A turn: the items, and whether they are folders.
using Method = std::function<void(const std::vector<std::string> &, bool)>;

struct Run
{
    const char *name;
    Method method;
    Items items;
    double files = 0; // microseconds per item
    double folders = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int fileCount = 2000;
    int folderCount = 200;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--files"))
            fileCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--folders"))
            folderCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
    }
    // Only a throwaway trash, as the build's runner gives: the items would go
    // to a real one otherwise.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    check(!base.isEmpty()
              && dataHome.startsWith(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"))
                                     + QLatin1Char('/')),
          "run through bench/windowsbin/run.sh, whose runner gives Wine a trash of its own");
    const QString trash
        = QStringLiteral("Z:") + QDir::toNativeSeparators(dataHome) + QStringLiteral("\\Trash");

    // One bin for the whole run and one batch per turn, as a clean press has
    // one per run and one batch per account.
    const auto bin = std::make_shared<RecycleBin>();
    std::vector<Run> runs {
        {"floor: bare SHFileOperationW",
         [](const std::vector<std::string> &items, bool) {
             for (const std::string &item : items) {
                 std::wstring list = wide(item);
                 list.push_back(L'\0');
                 SHFILEOPSTRUCTW operation = {};
                 operation.wFunc = FO_DELETE;
                 operation.pFrom = list.c_str();
                 operation.fFlags = FOF_NO_UI | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
                 check(SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted,
                       "SHFileOperationW " + item);
             }
         },
         {}},
        {"ours (RecycleBin::moveBatch)",
         [bin, base](const std::vector<std::string> &items, bool folder) {
             // As the scan hands them over: below an account folder, each
             // item as its folder and name (a few microseconds a turn).
             const QString account = QDir::toNativeSeparators(base);
             ItemList files(account.toStdString());
             ItemList folders(account.toStdString());
             for (const std::string &item : items) {
                 const QString below = QDir(base).relativeFilePath(
                     QDir::fromNativeSeparators(QString::fromStdString(item)));
                 (folder ? folders : files)
                     .add(QFileInfo(below).path().toStdString(),
                          QFileInfo(below).fileName().toStdString());
             }
             bin->moveBatch(files, folders, [](const Item &, bool, const Trashed &) {});
         },
         {}},
        {"Qt QFile::moveToTrash",
         [](const std::vector<std::string> &items, bool) {
             for (const std::string &item : items)
                 check(QFile::moveToTrash(QString::fromStdString(item)), "Qt: " + item);
         },
         {}},
    };
    for (std::size_t m = 0; m < runs.size(); ++m) {
        const QString tag = QStringLiteral("m%1").arg(m);
        runs[m].items = makeItems(base + QLatin1Char('/') + tag, tag, fileCount, folderCount);
    }
    std::printf("%d small files and %d folders of 3 files per method, in %s\n", fileCount,
                folderCount, qPrintable(QDir::toNativeSeparators(base)));

    // Turns on slices of the items, in a rotating order, so that drift in the
    // machine falls on every method alike.
    for (const bool folders : {false, true}) {
        const std::size_t total = folders ? folderCount : fileCount;
        const std::size_t slice = folders ? folderSlice : fileSlice;
        for (std::size_t start = 0, round = 0; start < total; start += slice, ++round) {
            for (std::size_t k = 0; k < runs.size(); ++k) {
                Run &run = runs[(k + round) % runs.size()];
                const std::vector<std::string> &all = folders ? run.items.folders : run.items.files;
                const std::vector<std::string> part(all.begin() + start,
                                                    all.begin() + std::min(total, start + slice));
                const auto begin = std::chrono::steady_clock::now();
                try {
                    run.method(part, folders);
                } catch (const Error &e) {
                    fail(std::string(run.name) + ": " + e.what());
                }
                const std::chrono::duration<double, std::micro> spent
                    = std::chrono::steady_clock::now() - begin;
                (folders ? run.folders : run.files) += spent.count() / total;
            }
        }
    }

    // Every item has left its place, and the trash holds one entry and one
    // info file for each.
    const auto entries = [&](const char *folder) {
        return QDir(trash + QLatin1Char('\\') + QLatin1String(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    const int expected = int(runs.size()) * (fileCount + folderCount);
    check(entries("files") == expected && entries("info") == expected,
          "the trash holds " + std::to_string(entries("files")) + " items and "
              + std::to_string(entries("info")) + " info files, not " + std::to_string(expected));
    for (const Run &run : runs) {
        for (const auto *list : {&run.items.files, &run.items.folders}) {
            for (const std::string &item : *list)
                check(GetFileAttributesW(wide(item).c_str()) == INVALID_FILE_ATTRIBUTES,
                      std::string(run.name) + " left " + item);
        }
        std::printf("  %-32s %9.1f us/file %9.1f us/folder\n", run.name, run.files, run.folders);
    }
    const Run &floor = runs[0];
    const Run &ours = runs[1];
    const Run &qt = runs[2];
    std::printf("\n%-32s %14s %14s\n", "", "files", "folders");
    std::printf("%-32s %13.2fx %13.2fx\n", "ours / floor", ours.files / floor.files,
                ours.folders / floor.folders);
    std::printf("%-32s %13.2fx %13.2fx\n", "Qt / ours", qt.files / ours.files,
                qt.folders / ours.folders);
    return 0;
}
