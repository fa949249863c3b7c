// The work of a clean press without the window: read config.json in the
// given program folder, plan the run (every scan), then run the workers with
// the record of the run for the undo, as the press does.  The yardstick of
// the press's painting and progress.  With --job, the whole of what the
// press runs on its thread (CleanJob: the bin's room, the sizes for the
// history, the record, the history), on the main thread.
//
//   barerun [--job] PROGRAM_DIR
//
// Prints "bare_seconds: S" (reading, planning and moving), "items: N" and
// "peak_kb: K", the largest resident memory of the process.

#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <QFile>

#include "cleaningrun.h"
#include "cleanjob.h"
#include "cleanrecord.h"
#include "error.h"
#include "programfiles.h"
#include "runprogress.h"

namespace {

// The run with its record, as the press has it: the items moved, or -1.
int plainRun(const QString &programDir)
{
    try {
        CleaningRun run;
        run.plan(ConfigFile::read(ProgramFiles::of(programDir).configFile()));
        CleanRecord::Writer record(ProgramFiles::of(programDir).cleanRecord());
        run.setRecord(&record);
        run.run();
        record.finish();
        return run.moved();
    } catch (const Error &error) {
        std::fprintf(stderr, "barerun: %s\n", error.what());
        return -1;
    }
}

// What the press runs on its thread, here on the main one.
int wholeJob(const QString &programDir)
{
    RunProgress progress;
    const CleanJob::Outcome outcome = CleanJob::run(programDir, progress);
    if (outcome.kind != CleanJob::Outcome::Kind::Ran) {
        std::fprintf(stderr, "barerun: the clean did not run: %s\n", outcome.why.c_str());
        return -1;
    }
    return outcome.moved;
}

} // namespace

int main(int argc, char **argv)
{
    const bool job = argc == 3 && std::strcmp(argv[1], "--job") == 0;
    if (argc != 2 && !job) {
        std::fprintf(stderr, "usage: barerun [--job] PROGRAM_DIR\n");
        return 2;
    }
    const QString programDir = QFile::decodeName(argv[argc - 1]);
    const auto start = std::chrono::steady_clock::now();
    const int moved = job ? wholeJob(programDir) : plainRun(programDir);
    if (moved < 0)
        return 1;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bare_seconds: %.4f\nitems: %d\npeak_kb: %ld\n", seconds.count(), moved,
                usage.ru_maxrss);
    return 0;
}
