#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QThread>

#include "expiredscan.h"
#include "refusal.h"

class QMutex;
class RecycleBin;
struct Trashed;

// The running count of items moved in one cleaning run; every worker of the
// run holds the same one-element array.
using SharedCount = std::shared_ptr<std::array<int, 1>>;

// Moves one account's expired files, then its expired month folders, to the
// Recycle Bin.  A thread class used as a plain work object: the cleaning run
// calls run() directly, on the thread that runs the clean, one worker after
// another.
class multiDeleteThread : public QThread
{
    Q_OBJECT

public:
    // `recycleBin` is the run's one Recycle Bin; it must outlive the worker.
    multiDeleteThread(ItemList fileList, ItemList dirList, SharedCount share_thread_arr,
                      RecycleBin &recycleBin, QObject *parent = nullptr);

    // Moves every item in order and writes "一个线程执行结束了" to standard
    // output at the end.  The first move that fails ends the worker: its
    // message goes to standard output as one line, the item is not counted
    // and the items after it stay where they are.  Never throws.
    void run() override;

    // The one lock of the program around the shared count and the report of
    // its new value.
    static QMutex &mutex();

    // Told of each item right after it moved, before it is counted; what it
    // throws ends the worker as a refused move would.
    using MoveObserver = std::function<void(const Item &item, bool folder, const Trashed &where)>;
    void setMoveObserver(MoveObserver observer) { m_moved = std::move(observer); }

    // Asked after each item has moved and been counted: true ends the worker
    // there, without a failure line (and without the completion line unless
    // that was its last item).
    // The item in hand is never cut short.
    using StopAsked = std::function<bool()>;
    void setStopAsked(StopAsked stopAsked) { m_stopAsked = std::move(stopAsked); }
    // After run(): it ended because a stop was asked for.
    bool stopped() const { return m_stopped; }

    // Keeps the completion and failure lines off standard output, for a
    // caller that reports them itself (the console program's standard output
    // carries its own results).
    void setQuiet(bool quiet) { m_quiet = quiet; }

    const ItemList &files() const { return fileList; }
    const ItemList &folders() const { return dirList; }
    // After run(): the line written for the move that ended the worker early,
    // naming the item and why; empty when every item moved.
    const std::string &failure() const { return m_failure; }
    // After run(), when it stopped early: why (Other where the platform did
    // not say), and the item that stayed (native bytes; empty when the
    // failure came after every item had its turn).
    RefusalKind failureKind() const { return m_failureKind; }
    const std::string &failedItem() const { return m_failedItem; }

Q_SIGNALS:
    // The shared count after each item moved, sent while the lock is held.
    void delete_process_signal(int count);

private:
    // One more item moved: the observer is told, then the shared count goes
    // up and is reported.
    void moved(const Item &item, bool folder, const Trashed &where);
    void noteFailedItem();

    ItemList fileList;
    ItemList dirList;
    SharedCount share_thread_arr;
    RecycleBin &m_recycleBin;
    MoveObserver m_moved;
    StopAsked m_stopAsked;
    std::string m_failure;
    RefusalKind m_failureKind = RefusalKind::Other;
    std::string m_failedItem;
    // Items that have had their turn, moved or already gone: the next one
    // is the one a failure is about.
    std::size_t m_done = 0;
    bool m_stopped = false;
    bool m_quiet = false;
};
