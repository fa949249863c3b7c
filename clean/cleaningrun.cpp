#include "cleaningrun.h"

#include <limits>

#include "error.h"
#include "itemsize.h"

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
            m_scan.get_fileNum(account.folder, account.ageDays, account.pictureCache, account.files,
                               account.pictures, account.videos, file_list, dir_list);
        }
        if (!file_list.empty() || !dir_list.empty()) {
            m_totalFiles = addedCount(m_totalFiles, file_list.size());
            m_totalDirs = addedCount(m_totalDirs, dir_list.size());
            if (m_totalFiles > std::numeric_limits<int>::max() - m_totalDirs)
                throw Error(std::string("too many items for one run"));
            m_workers.push_back(std::make_unique<multiDeleteThread>(
                std::move(file_list), std::move(dir_list), m_count, m_recycleBin));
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

void CleaningRun::run()
{
    if (m_record)
        m_record->prepare();
    for (const std::unique_ptr<multiDeleteThread> &worker : m_workers) {
        // What moves once the record cannot take it could not be undone.
        if (m_record && m_record->failed())
            return;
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
        std::size_t next = 0; // items move in order, files first
        worker->setMoveObserver([this, sizes = std::move(sizes), next](
                                    const Item &item, bool folder, const Trashed &where) mutable {
            // A recycle bin that does not say where the item went leaves
            // nothing to put back by.
            if (m_record && !where.file.empty())
                m_record->append({folder, std::string(item.account), item.path(), where.file});
            ++(folder ? m_freed.folders : m_freed.files);
            if (next < sizes.size())
                m_freed.bytes += sizes[next++];
            if (m_moved)
                m_moved(item, folder, where);
        });
        worker->run();
    }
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
