#include "cleanledger.h"

#include <algorithm>

#include "cleaningrun.h"
#include "error.h"
#include "folderlisting.h"
#include "itemsize.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

namespace Key = ConfigFile::Key;

// The scan's own name of an account folder, as its lists carry it.
std::string listedAccount(const Document &folder)
{
    return nativePath(StoredPath::toNative(QString::fromStdString(folder.get<std::string>())));
}

Tally &slot(Estimate::ByCategory &categories, int category, bool folder)
{
    Tally &tally = categories[std::size_t(category)];
    ++(folder ? tally.folders : tally.files);
    return tally;
}

} // namespace

CleanLedger::CleanLedger(CleaningRun &run, const Document &config,
                         const Estimate::Checkpoint &checkpoint)
    : m_run(run)
{
    // plan() has accepted the document: every record is an object with
    // `is_clean`, and every enabled one has its folder.
    std::vector<std::string> folders;
    const Document &users = config.at(Key::users);
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (!isSet(users[i].at(Key::isClean)))
            continue;
        const auto id = users[i].find(Key::wechatId);
        m_planned.push_back({id != users[i].end() && id->is_string() ? id->get<std::string>()
                                                                     : "#" + std::to_string(i),
                             {}});
        folders.push_back(listedAccount(config.at(Key::dataDir).at(i)));
        m_rows.push_back(i);
    }
    m_moved = m_planned;

    ItemSize size(checkpoint);
    std::size_t account = 0;
    for (std::size_t w = 0; w < run.workers().size(); ++w) {
        const multiDeleteThread *worker = run.workers()[w].get();
        // Workers come in account order, one per account with work.
        while (account < folders.size() && folders[account] != worker->files().account())
            ++account;
        if (account == folders.size())
            throw Error("a worker of " + worker->files().account() + " that no account planned");
        // As the estimate counts them, the categories the run's own scan gave.
        Planned planned {account, {}, {}, 0};
        Estimate::eachPlanned(run, w, size, [&](int category, bool folder, quint64 bytes) {
            slot(m_planned[account].categories, category, folder).bytes += bytes;
            planned.category.push_back(std::int8_t(category));
            planned.bytes.push_back(bytes);
        });
        m_workers.push_back(std::move(planned));
        ++account;
    }
}

void CleanLedger::watch()
{
    m_run.setMoved([this](const Item &item, bool folder, const Trashed &where) {
        note(item, folder, where.gone);
    });
}

void CleanLedger::note(const Item &item, bool folder, bool gone)
{
    // Each worker moves a prefix of its items, files first: the first item
    // of another account's list means the worker before has ended.
    while (m_current < m_workers.size()) {
        const multiDeleteThread &worker = *m_run.workers()[m_current];
        const Planned &planned = m_workers[m_current];
        if (planned.done < planned.bytes.size() && worker.files().account() == item.account)
            break;
        ++m_current;
    }
    if (m_current == m_workers.size())
        return;
    Planned &planned = m_workers[m_current];
    const std::size_t i = planned.done++;
    // An item already gone has had its turn, but freed nothing.
    if (gone)
        return;
    slot(m_moved[planned.account].categories, planned.category[i], folder).bytes
        += planned.bytes[i];
}

std::vector<CleanLedger::Refusal> CleanLedger::refused() const
{
    std::vector<Refusal> refusals;
    for (std::size_t w = 0; w < m_workers.size(); ++w) {
        const multiDeleteThread &worker = *m_run.workers()[w];
        if (worker.failure().empty())
            continue;
        const Planned &planned = m_workers[w];
        refusals.push_back({m_planned[planned.account].id, worker.failure(),
                            std::int64_t(planned.bytes.size() - planned.done), worker.failedItem(),
                            worker.failureKind()});
    }
    return refusals;
}

Tally CleanLedger::total(const std::vector<Account> &accounts)
{
    Tally sum;
    for (const Account &account : accounts) {
        for (const Tally &tally : account.categories)
            sum += tally;
    }
    return sum;
}
