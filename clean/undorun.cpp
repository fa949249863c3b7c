#include "undorun.h"

#include <cstdio>
#include <iterator>

#include <QFile>

#include "error.h"
#include "folderlisting.h"
#include "storedpath.h"
#include "trashorphans.h"

UndoRun::UndoRun(const QString &recordPath, std::unique_ptr<TrashRestore> back)
    : m_path(recordPath)
    , m_back(std::move(back))
{ }

void UndoRun::setAccountFolders(std::vector<std::string> folders)
{
    m_accounts = folders;
    m_back->setAccountFolders(std::move(folders));
}

std::vector<std::string> UndoRun::accountFoldersOf(const Document &config)
{
    std::vector<std::string> folders;
    const auto list = config.is_object() ? config.find(ConfigFile::Key::dataDir) : config.end();
    if (list == config.end() || !list->is_array())
        return folders;
    for (const Document &folder : *list) {
        if (folder.is_string())
            folders.push_back(nativePath(
                StoredPath::toNative(QString::fromStdString(folder.get<std::string>()))));
    }
    return folders;
}

void UndoRun::load()
{
    m_offsets = CleanRecord::standingOffsets(m_path);
}

void UndoRun::setProgress(std::function<void(int)> progress)
{
    m_progress = std::move(progress);
}

UndoRun::Summary UndoRun::run()
{
    Summary summary;
    CleanRecord::RunLock lock(m_path);
    if (!lock.tryLock())
        throw Error(QStringLiteral("another instance is cleaning or undoing with %1").arg(m_path));
    // What a clean stopped mid-move left in the trash, its item never come,
    // is no entry anyone could restore.
    TrashOrphans::sweep(m_accounts, TrashOrphans::settledAge);
    std::vector<CleanRecord::Entry> again;
    int handled = 0;
    // Each item back is noted at once, so that an undo cut short leaves a
    // record of just what is still to do.
    CleanRecord::Writer notes(m_path, CleanRecord::Writer::Continue);
    if (!m_offsets.empty())
        notes.prepare();
    bool noting = true;
    QFile lines(m_path);
    if (!m_offsets.empty() && !lines.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(m_path, lines.errorString()));
    for (auto offset = m_offsets.rbegin(); offset != m_offsets.rend(); ++offset) {
        const std::optional<CleanRecord::Entry> entry = CleanRecord::entryAt(lines, *offset);
        if (!entry)
            throw Error(QStringLiteral("%1 changed while it was undone").arg(m_path));
        const CleanRecord::Entry &item = *entry;
        std::string why;
        // Only the last line can stand for an item that a kill caught
        // between its move and its whole line.  A line without the bin's
        // place before others is an item whose move was refused (that ended
        // its batch): it never left, and whatever of its place lies in the
        // bin now is not ours to put back.
        const bool refusedBefore = item.pending() && offset != m_offsets.rbegin();
        switch (refusedBefore ? TrashRestore::Outcome::InPlace : m_back->putBack(item, why)) {
        case TrashRestore::Outcome::PutBack:
            ++(item.folder ? summary.folders : summary.files);
            try {
                if (noting)
                    notes.markPutBack(item);
            } catch (const Error &error) {
                // Only an undo cut short from here on would miss the notes.
                noting = false;
                std::printf("%s\n", error.what());
                std::fflush(stdout);
            }
            break;
        case TrashRestore::Outcome::PlaceTaken:
            ++summary.placeTaken;
            break;
        case TrashRestore::Outcome::NotInTrash:
            ++summary.notInTrash;
            break;
        case TrashRestore::Outcome::InPlace:
            ++summary.inPlace;
            break;
        case TrashRestore::Outcome::Failed:
            ++summary.failed;
            // As the recycle workers do: the reason goes to standard output.
            std::printf("%s\n", why.c_str());
            std::fflush(stdout);
            again.push_back(item);
            break;
        }
        if (m_progress)
            m_progress(++handled);
        if (m_stopAsked && std::next(offset) != m_offsets.rend() && m_stopAsked()) {
            summary.stopped = true;
            break;
        }
    }

    notes.finish();
    if (summary.stopped) {
        // What is back is marked so; the rest, failures included, stays
        // in the record as it was.
        m_offsets = CleanRecord::standingOffsets(m_path);
        return summary;
    }
    if (again.empty()) {
        if (!CleanRecord::remove(m_path))
            throw Error(QStringLiteral("cannot remove %1").arg(m_path));
    } else {
        // Kept in the order of the clean.
        CleanRecord::Writer record(m_path);
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            record.append(*it);
    }
    m_offsets = CleanRecord::standingOffsets(m_path);
    return summary;
}
