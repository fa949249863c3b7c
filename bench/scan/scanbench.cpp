// Figures of the expired-item scan and of a clean press; not a test.
//
//   scanbench press PROGRAM_DIR         a clean press through an offscreen
//                                       MainWindow on the config.json there
//   scanbench bare PROGRAM_DIR          the same run without the window: the
//                                       scan, then the bare recycle loop
//   scanbench memory FOLDER COUNT       makes COUNT old files in an account
//                                       folder below FOLDER, scans it and
//                                       reports the peak memory of the process
//
// Every figure goes to standard output as "name: value" lines.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utime.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProgressBar>

#include "cleaningrun.h"
#include "expiredscan.h"
#include "mainwindow.h"
#include "recyclebin.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int press(const QString &programDir)
{
    MainWindow window(programDir);
    QWidget *clean = window.findChild<QWidget *>(QStringLiteral("lab_clean"));
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("bar_progress"));
    QCoreApplication::processEvents();
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const auto start = Clock::now();
    QCoreApplication::sendEvent(clean, &event);
    const double seconds = secondsSince(start);
    std::printf("press_seconds: %.4f\nitems: %d\nbar: %d\n", seconds,
                window.total_file + window.total_dir, bar->value());
    return bar->value() == 100 ? 0 : 1;
}

int bare(const QString &programDir)
{
    const auto start = Clock::now();
    CleaningRun run;
    run.plan(ConfigFile::read(ConfigFile::pathIn(programDir)));
    const double scanSeconds = secondsSince(start);
    const auto movesStart = Clock::now();
    RecycleBin recycleBin;
    int moved = 0;
    for (const std::unique_ptr<multiDeleteThread> &worker : run.workers()) {
        for (const Item &path : worker->files()) {
            recycleBin.moveToTrash(path);
            ++moved;
        }
        for (const Item &path : worker->folders()) {
            recycleBin.moveToTrash(path);
            ++moved;
        }
    }
    std::printf("bare_scan_seconds: %.4f\nbare_moves_seconds: %.4f\nbare_seconds: %.4f\n"
                "items: %d\n",
                scanSeconds, secondsSince(movesStart), secondsSince(start), moved);
    return 0;
}

int memory(const QString &folder, long count)
{
    const QString account = folder
        + QStringLiteral("/drive_c/users/sampleuser/Documents/WeChat Files/wxid_memorybench01");
    const QByteArray flat = QFile::encodeName(account + QStringLiteral("/Attachment"));
    if (!QDir().mkpath(QFile::decodeName(flat)))
        return 1;
    struct utimbuf old;
    old.actime = old.modtime = time(nullptr) - 400 * 86400;
    char name[64];
    for (long i = 0; i < count; ++i) {
        // Names like the client's: 32 hexadecimal digits.
        std::snprintf(name, sizeof name, "/%016lx%016lx.dat", 0x9e3779b97f4a7c15UL * (i + 1),
                      0xbf58476d1ce4e5b9UL * (i + 7));
        const std::string path = flat.toStdString() + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return 1;
        close(fd);
        utime(path.c_str(), &old);
    }
    const long before = peakKilobytes();
    ItemList fileList;
    ItemList dirList;
    const auto start = Clock::now();
    ExpiredScan().get_fileNum(account, 365, true, true, true, true, fileList, dirList);
    const double seconds = secondsSince(start);
    std::printf("memory_selected: %zu\nmemory_scan_seconds: %.3f\npeak_before_scan_mb: %.1f\n"
                "peak_mb: %.1f\n",
                fileList.size() + dirList.size(), seconds, before / 1024.0,
                peakKilobytes() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: scanbench press|bare|memory PATH [N]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QFile::decodeName(argv[2]);
    if (mode == QLatin1String("memory"))
        return memory(path, argc > 3 ? std::atol(argv[3]) : 500000);
    if (mode == QLatin1String("bare"))
        return bare(path);
    if (mode == QLatin1String("press")) {
        Q_INIT_RESOURCE(icons);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int appArgc = 1;
        QApplication app(appArgc, argv);
        return press(path);
    }
    return 2;
}
