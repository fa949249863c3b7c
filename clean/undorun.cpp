#include "undorun.h"

#include <cstdio>

#include "error.h"

UndoRun::UndoRun(const QString &recordPath, std::unique_ptr<TrashBack> back)
    : m_path(recordPath)
    , m_back(std::move(back))
{ }

void UndoRun::load()
{
    m_entries = CleanRecord::read(m_path);
}

void UndoRun::setProgress(std::function<void(int)> progress)
{
    m_progress = std::move(progress);
}

UndoRun::Summary UndoRun::run()
{
    Summary summary;
    std::vector<CleanRecord::Entry> again;
    int handled = 0;
    // Each item back is noted at once, so that an undo cut short leaves a
    // record of just what is still to do.
    CleanRecord::Writer notes(m_path, CleanRecord::Writer::Continue);
    if (!m_entries.empty())
        notes.prepare();
    bool noting = true;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        std::string why;
        switch (m_back->putBack(*it, why)) {
        case TrashBack::Outcome::PutBack:
            ++(it->folder ? summary.folders : summary.files);
            try {
                if (noting)
                    notes.markPutBack(*it);
            } catch (const Error &error) {
                // Only an undo cut short from here on would miss the notes.
                noting = false;
                std::printf("%s\n", error.what());
                std::fflush(stdout);
            }
            break;
        case TrashBack::Outcome::PlaceTaken:
            ++summary.placeTaken;
            break;
        case TrashBack::Outcome::NotInTrash:
            ++summary.notInTrash;
            break;
        case TrashBack::Outcome::Failed:
            ++summary.failed;
            // As the recycle workers do: the reason goes to standard output.
            std::printf("%s\n", why.c_str());
            std::fflush(stdout);
            again.push_back(*it);
            break;
        }
        if (m_progress)
            m_progress(++handled);
    }

    notes.finish();
    if (again.empty()) {
        if (!CleanRecord::remove(m_path))
            throw Error(QStringLiteral("cannot remove %1").arg(m_path));
    } else {
        // Kept in the order of the clean.
        CleanRecord::Writer record(m_path);
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            record.append(*it);
    }
    m_entries = std::move(again);
    return summary;
}
