// A clean that is killed: runs the cleaning run of the settings file in
// argv[1], recording into argv[2], and after the argv[3]-th item starts a
// record line it never finishes and kills itself, as a crash in the middle
// of a write would leave it.  Without argv[3] it runs the clean to its end,
// for a harness that kills it from outside.

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "cleaningrun.h"
#include "cleanrecord.h"
#include "configfile.h"

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QString recordPath = QString::fromLocal8Bit(argv[2]);
    CleaningRun run;
    run.plan(ConfigFile::read(QString::fromLocal8Bit(argv[1])));
    CleanRecord::Writer record(recordPath);
    run.setRecord(&record);
    if (argc == 3) {
        run.run();
        return run.moved() == run.totalFiles() + run.totalDirs() ? 0 : 1;
    }
    const int killAfter = std::atoi(argv[3]);
    for (const std::unique_ptr<multiDeleteThread> &worker : run.workers()) {
        QObject::connect(worker.get(), &multiDeleteThread::delete_process_signal, [&](int count) {
            if (count < killAfter)
                return;
            const std::string torn = CleanRecord::lineFor({false, "/a", "/a/b", "/t/files/b"});
            const int fd = open(argv[2], O_WRONLY | O_APPEND);
            if (write(fd, torn.data(), torn.size() / 2) < 0)
                std::_Exit(3);
            std::raise(SIGKILL);
        });
    }
    run.run();
    return 1; // never reached when the run has enough items
}
