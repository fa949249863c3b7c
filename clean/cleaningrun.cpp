#include "cleaningrun.h"

#include <limits>

#include "error.h"
#include "folderlisting.h"
#include "itemsize.h"
#include "storedpath.h"
#include "trashorphans.h"

namespace {

int addedCount(int total, std::size_t more)
{
    if (more > std::size_t(std::numeric_limits<int>::max() - total))
        throw Error(std::string("too many items for one run"));
    return total + int(more);
}

} // namespace

CleaningRun::CleaningRun(ExpiredScan scan)
    : m_scan(std::move(scan))
    , m_count(std::make_shared<std::array<int, 1>>())
{
    (*m_count)[0] = 0;
}

void CleaningRun::setHeartbeat(std::function<void()> heartbeat)
{
    m_heartbeat = heartbeat;
    m_scan.setHeartbeat(std::move(heartbeat));
}

void CleaningRun::setProgress(Progress progress)
{
    m_progress = std::move(progress);
}

void CleaningRun::plan(const Document &config)
{
    plan(AccountSettings::forCleaning(config));
}

void CleaningRun::plan(const std::vector<AccountSettings> &accounts)
{
    for (const AccountSettings &account : accounts) {
        ItemList file_list;
        ItemList dir_list;
        ExpiredScan::Sections sections;
        if (account.enabled) {
            // Checked here too, for settings not read by forCleaning().
            std::string refusal = account.refusal;
            if (refusal.empty()) {
                refusal = AccountSettings::refusalOf("account " + std::to_string(account.position),
                                                     account.folder, account.ageDays);
            }
            if (!refusal.empty()) {
                m_refusedAccounts.push_back(std::move(refusal));
                continue;
            }
            // Held from before its scan, so that what moves comes from the
            // folder that was scanned.
            const std::string held = nativePath(StoredPath::toNative(account.folder));
            m_recycleBin.holdAccountFolder(held);
            m_scan.get_fileNum(account.folder, account.ageDays, account.pictureCache, account.files,
                               account.pictures, account.videos, file_list, dir_list, &sections);
            // Swapped while it was scanned: what the scan saw is not what
            // would move.  Only this account is left alone.
            try {
                m_recycleBin.holdAccountFolder(held);
            } catch (const Error &error) {
                m_refusedAccounts.push_back("account " + std::to_string(account.position) + ": "
                                            + error.what());
                continue;
            }
        }
        if (!file_list.empty() || !dir_list.empty()) {
            m_totalFiles = addedCount(m_totalFiles, file_list.size());
            m_totalDirs = addedCount(m_totalDirs, dir_list.size());
            if (m_totalFiles > std::numeric_limits<int>::max() - m_totalDirs)
                throw Error(std::string("too many items for one run"));
            m_workers.push_back(std::make_unique<multiDeleteThread>(
                std::move(file_list), std::move(dir_list), m_count, m_recycleBin));
            m_sections.push_back(sections);
            QObject::connect(m_workers.back().get(), &multiDeleteThread::delete_process_signal,
                             [this](int moved) {
                                 if (m_progress)
                                     m_progress(moved);
                             });
        }
    }
}

std::optional<BinShortfall> CleaningRun::shortfall()
{
    std::vector<const ItemList *> lists;
    for (const std::unique_ptr<multiDeleteThread> &worker : m_workers) {
        lists.push_back(&worker->files());
        lists.push_back(&worker->folders());
    }
    return m_recycleBin.shortfallFor(lists, m_heartbeat);
}

bool CleaningRun::run()
{
    std::optional<CleanRecord::RunLock> lock;
    if (m_record) {
        // Prepared first: that makes the record's folder, where the lock
        // goes.  A record prepared replaces nothing until its first item.
        m_record->prepare();
        lock.emplace(m_record->path());
        if (!lock->tryLock())
            return false;
    }
    // A clean stopped in the middle may have left an info file whose item
    // never moved; a young one may be another move's, still under way.
    std::vector<std::string> accounts;
    for (const std::unique_ptr<multiDeleteThread> &worker : m_workers)
        accounts.push_back(worker->files().empty() ? worker->folders().account()
                                                   : worker->files().account());
    TrashOrphans::sweep(accounts, TrashOrphans::settledAge);
    // Where the bin says beforehand where an item goes, its line is written
    // before it moves, so that a kill at any point leaves no item in the
    // trash that the record does not know; where it says so only afterwards,
    // a line without the place comes first and the whole one follows.
    bool noted = false;
    if (m_record) {
        m_recycleBin.setBeforeMove(
            [this, &noted](const Item &item, bool folder, const Trashed &where) {
                // Without its place in the bin (Windows names it only once the
                // item has moved), a line that the one after the move stands
                // for: a kill in between leaves the undo something to look for.
                m_record->append({folder, std::string(item.account), item.path(), where.file});
                noted = !where.file.empty();
            });
    }
    for (const std::unique_ptr<multiDeleteThread> &worker : m_workers) {
        // What moves once the record cannot take it could not be undone.
        if (m_record && m_record->failed())
            break;
        if (m_stopAsked && m_stopAsked()) {
            m_stopped = true;
            break;
        }
        // Weighed before anything of the account moves: afterwards the
        // items lie where the bin may not say.
        std::vector<quint64> sizes;
        sizes.reserve(worker->files().size() + worker->folders().size());
        {
            ItemSize size(m_heartbeat);
            for (const ItemList *list : {&worker->files(), &worker->folders()}) {
                for (const Item &item : *list) {
                    // A folder that cannot be read only makes the figure
                    // short; whether the item moves is the bin's to say.
                    try {
                        sizes.push_back(size.of(item));
                    } catch (const Error &) {
                        sizes.push_back(0);
                    }
                }
            }
        }
        // Weighing a large account takes a while: a stop asked meanwhile
        // moves none of it.
        if (m_stopAsked && m_stopAsked()) {
            m_stopped = true;
            break;
        }
        std::size_t next = 0; // items move in order, files first
        worker->setMoveObserver([this, &noted, sizes = std::move(sizes), next](
                                    const Item &item, bool folder, const Trashed &where) mutable {
            const quint64 size = next < sizes.size() ? sizes[next++] : 0;
            if (where.gone) {
                ++m_gone;
                if (m_moved)
                    m_moved(item, folder, where);
            } else {
                // Counted and told first: it has moved even when its line
                // then cannot be written.
                ++(folder ? m_freed.folders : m_freed.files);
                m_freed.bytes += size;
                if (m_moved)
                    m_moved(item, folder, where);
                // A recycle bin that does not say where the item went
                // leaves nothing to put back by.
                if (m_record && !noted && !where.file.empty())
                    m_record->append({folder, std::string(item.account), item.path(), where.file});
            }
            noted = false;
        });
        worker->setStopAsked(m_stopAsked);
        worker->run();
        noted = false;
        if (worker->stopped()) {
            m_stopped = true;
            break;
        }
    }
    m_recycleBin.setBeforeMove(nullptr);
    return true;
}

std::vector<std::string> CleaningRun::refusals() const
{
    std::vector<std::string> lines;
    for (const std::unique_ptr<multiDeleteThread> &worker : m_workers) {
        if (!worker->failure().empty())
            lines.push_back(worker->failure());
    }
    return lines;
}
