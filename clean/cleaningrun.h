#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "accountsettings.h"
#include "cleanrecord.h"
#include "configfile.h"
#include "expiredscan.h"
#include "multideletethread.h"
#include "recyclebin.h"
#include "tally.h"

// One clean press, without the window: scans every enabled account of the
// settings document before anything moves, then runs one worker per account
// with work, in account order, on the calling thread.
class CleaningRun
{
public:
    explicit CleaningRun(ExpiredScan scan = ExpiredScan());
    // The workers report to the run itself, which must stay where it is.
    CleaningRun(const CleaningRun &) = delete;
    CleaningRun &operator=(const CleaningRun &) = delete;

    // Called every few hundred entries that plan() lists, so that a window
    // can keep itself painted during a long scan.  It must not touch the
    // file system the scan reads.
    void setHeartbeat(std::function<void()> heartbeat);

    // Called after each item that run() moves, with the count of the whole
    // run so far, while the program's one lock is held.
    using Progress = std::function<void(int moved)>;
    void setProgress(Progress progress);

    // Scans every enabled account, in order, with its own folder, age and
    // categories; an account whose settings are refused (its `refusal`, or
    // a folder that folderRefusal() turns down) is not read at all and is
    // listed in refusedAccounts().  Throws Error, before anything has moved,
    // when a scan fails or the run would count more items than an int
    // holds.  Call once.
    void plan(const std::vector<AccountSettings> &accounts);
    // The same over the accounts of `config` as a clean reads them
    // (AccountSettings::forCleaning, whose Error it throws too).
    void plan(const Document &config);

    bool needClean() const { return !m_workers.empty(); }
    // After plan(): for each account left alone, the line naming it and why,
    // in account order.
    const std::vector<std::string> &refusedAccounts() const { return m_refusedAccounts; }
    // After plan(): the folders left alone because they only looked like
    // month folders (ExpiredScan::skipped()).
    const std::vector<std::string> &skippedFolders() const { return m_scan.skipped(); }
    int totalFiles() const { return m_totalFiles; }
    int totalDirs() const { return m_totalDirs; }

    // One per account with work, in account order.
    const std::vector<std::unique_ptr<multiDeleteThread>> &workers() const { return m_workers; }
    // After plan(): where each category begins in the lists of each worker,
    // so that what goes is told by category without a second scan.
    const ExpiredScan::Sections &sections(std::size_t worker) const { return m_sections[worker]; }

    // Where run() notes every item it moves; null (the default) keeps no
    // record.  An item that cannot be noted stops its worker and every later
    // one; that item has moved by then and is neither noted nor counted, so
    // at most one item of a run lies in the trash unknown to the undo.
    void setRecord(CleanRecord::Writer *record) { m_record = record; }

    // Told of each item run() moves, after the record has noted it, and of
    // each that was already gone (`where.gone`), so that whoever counts
    // keeps its place in the lists; what it throws ends that worker as a
    // refused move would.
    void setMoved(RecycleBin::Moved moved) { m_moved = std::move(moved); }

    // Asked before each account's items and after each item that run()
    // moves: true stops the run there.  What moved stays moved and noted,
    // the item in hand is never cut short, and the rest stays in place.
    void setStopAsked(std::function<bool()> stopAsked) { m_stopAsked = std::move(stopAsked); }
    // After run(): it ended early because a stop was asked for.
    bool stopped() const { return m_stopped; }

    // Whether the Recycle Bin can take everything planned: the first drive
    // whose bin has no room for its share, or none.  Call after plan() and
    // before run(); a run that does not fit must not start.  Throws Error
    // when the size of an item cannot be read.
    std::optional<BinShortfall> shortfall();

    // Runs every worker to its end, one after another.  A worker that fails
    // stops only itself; an item already gone is counted and passed over.
    // With a record, false when another instance is cleaning or undoing
    // (it holds the lock beside the record): then nothing has moved.
    // Throws Error, before anything moves, when the record cannot be
    // written.
    bool run();

    // What run() moved, each item weighed before its account's first move
    // (a file by the bytes its scan read, a folder walked then): what the
    // clean freed, whether or not the bin says where the items went.
    const Tally &freed() const { return m_freed; }
    // After run(): for each worker that stopped early, its line naming the
    // item that stayed and why, in account order.
    std::vector<std::string> refusals() const;
    // The items moved so far.  The progress counts the items already gone
    // too, so that it reaches the total when every item has had its turn.
    int moved() const { return (*m_count)[0] - m_gone; }
    // The items that were no longer there when their turn came.
    int alreadyGone() const { return m_gone; }

private:
    ExpiredScan m_scan;
    RecycleBin m_recycleBin;
    SharedCount m_count;
    std::vector<std::unique_ptr<multiDeleteThread>> m_workers;
    std::vector<ExpiredScan::Sections> m_sections;
    std::vector<std::string> m_refusedAccounts;
    CleanRecord::Writer *m_record = nullptr;
    RecycleBin::Moved m_moved;
    Progress m_progress;
    std::function<void()> m_heartbeat;
    std::function<bool()> m_stopAsked;
    bool m_stopped = false;
    int m_totalFiles = 0;
    int m_totalDirs = 0;
    Tally m_freed;
    int m_gone = 0;
};
