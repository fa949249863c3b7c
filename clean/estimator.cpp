#include "estimator.h"

#include <QMetaObject>
#include <QRunnable>

namespace {

// Thrown from the checkpoint of a superseded job; never leaves the worker.
struct Superseded
{
};

} // namespace

Estimator::Estimator(QObject *parent)
    : QObject(parent)
{
    // One job at a time: a superseded scan stops at its next checkpoint, and
    // two scans of one disk side by side would only slow each other down.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

Estimator::~Estimator()
{
    if (m_cancel)
        m_cancel->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void Estimator::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
    ++m_generation;
    m_pending = false;
    m_pool.clear();
    // The job stops at its next checkpoint, a few thousand entries away at
    // most (a folder's listing reads a batch ahead of what it reports); its
    // answer would be posted to this thread, so nothing here can deadlock.
    m_pool.waitForDone();
}

void Estimator::request(Job job, Done done)
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++m_generation;
    m_pending = true;
    // Jobs queued behind the running one are dropped unrun.
    m_pool.clear();

    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    m_pool.start(
        QRunnable::create([this, job = std::move(job), done = std::move(done), cancel, generation] {
            Result result;
            try {
                result.tallies = job([&cancel] {
                    if (cancel->load())
                        throw Superseded();
                });
            } catch (const Superseded &) {
                return;
            } catch (const std::exception &error) {
                result.failed = true;
                result.why = error.what();
            } catch (...) {
                result.failed = true;
                result.why = "unknown failure";
            }
            if (cancel->load())
                return;
            // The answer is handed over on this object's thread, where a newer
            // request may have come in meanwhile; the destructor waits for this
            // job, and a call still queued then is dropped with the object.
            QMetaObject::invokeMethod(
                this,
                [this, generation, result, done] {
                    if (generation != m_generation)
                        return;
                    m_pending = false;
                    done(result);
                },
                Qt::QueuedConnection);
        }));
}
