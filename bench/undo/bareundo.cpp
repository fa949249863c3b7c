// The work of an undo press without the window: read the record of the last
// clean in the given program folder and put every item back, as the undo
// label does.
//
//   bareundo PROGRAM_DIR
//
// Prints "undo_seconds: S" (reading the record and putting back), "items: N"
// (put back) and "peak_kb: K", the largest resident memory of the process.

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

#include <QFile>

#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "programfiles.h"
#include "undorun.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bareundo PROGRAM_DIR\n");
        return 2;
    }
    const QString programDir = QFile::decodeName(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    int back = 0;
    try {
        UndoRun undo(ProgramFiles::of(programDir).cleanRecord());
        undo.setAccountFolders(
            UndoRun::accountFoldersOf(ConfigFile::read(ProgramFiles::of(programDir).configFile())));
        undo.load();
        const UndoRun::Summary summary = undo.run();
        back = summary.files + summary.folders;
    } catch (const Error &error) {
        std::fprintf(stderr, "bareundo: %s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("undo_seconds: %.4f\nitems: %d\npeak_kb: %ld\n", seconds.count(), back,
                usage.ru_maxrss);
    return 0;
}
