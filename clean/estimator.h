#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QThreadPool>

#include "estimate.h"

// Works out estimates on a thread of its own, one at a time, so that a
// window never waits for a scan.  A newer request supersedes every older
// one: the older is given up at its next checkpoint and its result is never
// delivered.
class Estimator : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool failed = false; // the job threw Error (or anything else)
        std::string why; // the message of what it threw
        std::vector<Tally> tallies;
    };
    // Runs on the worker thread; calls the checkpoint it is given often, and
    // throws Error when it cannot finish.
    using Job = std::function<std::vector<Tally>(const Estimate::Checkpoint &)>;
    // Runs on this object's thread, for the newest request only.
    using Done = std::function<void(const Result &)>;

    explicit Estimator(QObject *parent = nullptr);
    // Gives up the job in progress and waits for it to stop.
    ~Estimator() override;

    void request(Job job, Done done);
    // Gives up the job in progress (and any queued) without a new one, and
    // returns once it has stopped: a run that moves things must not meet a
    // folder the scan still holds open, which Windows refuses to move.
    void cancel();

    // True while a request has not been answered yet.
    bool busy() const { return m_pending; }

private:
    QThreadPool m_pool;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_pending = false;
};
