// The work of a clean press without the window: read config.json in the
// given program folder, plan the run (every scan), then run the workers with
// the record of the run for the undo, as the press does.  The yardstick of
// the press's painting and progress.
//
//   barerun PROGRAM_DIR
//
// Prints "bare_seconds: S" (reading, planning and moving), "items: N" and
// "peak_kb: K", the largest resident memory of the process.

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

#include <QFile>

#include "cleaningrun.h"
#include "cleanrecord.h"
#include "error.h"
#include "programfiles.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: barerun PROGRAM_DIR\n");
        return 2;
    }
    const QString programDir = QFile::decodeName(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    int moved = 0;
    try {
        CleaningRun run;
        run.plan(ConfigFile::read(ProgramFiles::of(programDir).configFile()));
        CleanRecord::Writer record(ProgramFiles::of(programDir).cleanRecord());
        run.setRecord(&record);
        run.run();
        record.finish();
        moved = run.moved();
    } catch (const Error &error) {
        std::fprintf(stderr, "barerun: %s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bare_seconds: %.4f\nitems: %d\npeak_kb: %ld\n", seconds.count(), moved,
                usage.ru_maxrss);
    return 0;
}
