#include "undojob.h"

#include <exception>
#include <vector>

#include "cleanjob.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "error.h"
#include "itemsize.h"
#include "programfiles.h"
#include "runprogress.h"

namespace {

// Thrown from the weighing once a stop is asked for; never leaves run().
struct StoppedEarly
{
};

// The bytes of each item the record still holds, in its order: where it lies
// in the trash now, as the clean weighed it before the move.
std::vector<quint64> weigh(const QString &record, RunProgress &progress)
{
    std::vector<quint64> sizes;
    ItemSize size([&progress] {
        if (progress.stopAsked.load())
            throw StoppedEarly();
    });
    CleanRecord::forEach(record, [&](const CleanRecord::Entry &entry) {
        quint64 bytes = 0;
        // A figure short of a folder that cannot be read is no reason to
        // keep the items from going back.
        try {
            if (!entry.location.empty())
                bytes = size.of(entry.location);
        } catch (const Error &) { }
        sizes.push_back(bytes);
        if (progress.stopAsked.load())
            throw StoppedEarly();
        return true;
    });
    return sizes;
}

} // namespace

UndoJob::Outcome UndoJob::run(const QString &workingDir, RunProgress &progress)
{
    using Kind = Outcome::Kind;
    Outcome outcome;
    const ProgramFiles &files = ProgramFiles::of(workingDir);
    try {
        UndoRun undo(files.cleanRecord());
        // Items go back only below an account folder that the settings name;
        // unreadable settings name none, and the items stay in the bin.
        std::vector<std::string> accounts {std::string()};
        try {
            accounts = UndoRun::accountFoldersOf(ConfigFile::read(files.configFile()));
        } catch (const Error &) { }
        undo.setAccountFolders(accounts.empty() ? std::vector<std::string> {std::string()}
                                                : accounts);
        undo.load();
        const int total = undo.total();
        if (total == 0) {
            outcome.kind = Kind::NothingToUndo;
            return outcome;
        }
        const std::vector<quint64> sizes = weigh(files.cleanRecord(), progress);
        quint64 bytesTotal = 0;
        for (quint64 bytes : sizes)
            bytesTotal += bytes;
        progress.bytesTotal.store(bytesTotal);
        progress.total.store(total);
        // The last moved goes back first.
        undo.setProgress([&progress, &sizes, total](int handled) {
            const std::size_t index = std::size_t(total - handled);
            if (index < sizes.size())
                progress.bytesDone.store(progress.bytesDone.load() + sizes[index]);
            progress.done.store(handled);
            if (progress.afterEachItem)
                progress.afterEachItem(handled);
        });
        undo.setStopAsked([&progress] { return progress.stopAsked.load(); });
        outcome.kind = Kind::Ran;
        outcome.summary = undo.run();
    } catch (const StoppedEarly &) {
        outcome.kind = Kind::StoppedBeforeMoving;
    } catch (const std::exception &error) {
        outcome.kind = Kind::Failed;
        outcome.why = error.what();
    }
    outcome.undoable = CleanJob::undoable(files.cleanRecord());
    return outcome;
}
