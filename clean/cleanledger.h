#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configfile.h"
#include "estimate.h"
#include "refusal.h"

class CleaningRun;

// What one clean plans, moves and refuses, per account and category: what
// the console program reports and the history keeps.  Built over a run that
// has planned; the categories are the scan's own.
class CleanLedger
{
public:
    struct Account
    {
        std::string id; // wechat_id
        Estimate::ByCategory categories;
    };
    // A worker that stopped at a refused item: the platform's message (which
    // names the item) and how many of its items stayed where they were, this
    // one included (those already gone are not among them).
    struct Refusal
    {
        std::string account;
        std::string reason;
        std::int64_t leftInPlace = 0;
        // The item that stayed (native bytes; empty when not known) and
        // why, as the Recycle Bin decided it.
        std::string item;
        RefusalKind kind = RefusalKind::Other;
    };

    // `run` has planned `config` and must outlive the ledger.  Sizes every
    // planned item, as the estimate does.  Throws Error when a size cannot
    // be read, and whatever `checkpoint` throws.
    CleanLedger(CleaningRun &run, const Document &config,
                const Estimate::Checkpoint &checkpoint = {});
    CleanLedger(const CleanLedger &) = delete;
    CleanLedger &operator=(const CleanLedger &) = delete;

    // Every enabled account, in the order of the settings, with what it
    // would move (zero where nothing).
    const std::vector<Account> &planned() const { return m_planned; }

    // Counts what the run moves from now on; call before run().
    void watch();
    // After run(): what moved, in the shape of planned(), and the refusals.
    const std::vector<Account> &moved() const { return m_moved; }
    std::vector<Refusal> refused() const;

    static Tally total(const std::vector<Account> &accounts);

private:
    struct Planned
    {
        std::size_t account; // index into m_planned
        std::vector<std::int8_t> category; // files, then folders
        std::vector<quint64> bytes;
        std::size_t done = 0;
    };
    void note(const Item &item, bool folder, bool gone);

    CleaningRun &m_run;
    std::vector<Account> m_planned;
    std::vector<std::size_t> m_rows; // of each planned account in `users`
    std::vector<Account> m_moved;
    std::vector<Planned> m_workers; // one per worker of the run
    std::size_t m_current = 0;
};
