#include "multideletethread.h"

#include <cstdio>
#include <exception>
#include <string>

#include <QMutex>
#include <QMutexLocker>

#include "recyclebin.h"

namespace {

// Each line is flushed at once, so that what a worker wrote is there even if
// the program ends abruptly afterwards.
std::string oneLine(std::string line)
{
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

// Thrown from the report of an item once a stop is asked for: it leaves the
// batch the way a refused move does, between two items, and never leaves run().
struct Stopped
{
};

void writeLine(const std::string &text)
{
    const std::string line = oneLine(text) + '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

multiDeleteThread::multiDeleteThread(ItemList fileList, ItemList dirList,
                                     SharedCount share_thread_arr, RecycleBin &recycleBin,
                                     QObject *parent)
    : QThread(parent)
    , fileList(std::move(fileList))
    , dirList(std::move(dirList))
    , share_thread_arr(std::move(share_thread_arr))
    , m_recycleBin(recycleBin)
{ }

QMutex &multiDeleteThread::mutex()
{
    static QMutex lock;
    return lock;
}

void multiDeleteThread::run()
{
    try {
        // One batch for the whole account, files first: on Windows that is
        // one shell operation instead of one per item.
        m_recycleBin.moveBatch(fileList, dirList,
                               [this](const Item &item, bool folder, const Trashed &where) {
                                   moved(item, folder, where);
                               });
        if (!m_quiet)
            writeLine("一个线程执行结束了");
    } catch (const Stopped &) {
        // A stop asked for at the last item ends nothing early.
        m_stopped = m_done < fileList.size() + dirList.size();
        if (!m_stopped && !m_quiet)
            writeLine("一个线程执行结束了");
    } catch (const std::exception &error) {
        m_failure = oneLine(error.what());
        if (const auto *refused = dynamic_cast<const Refused *>(&error))
            m_failureKind = refused->kind();
        noteFailedItem();
        if (!m_quiet)
            writeLine(m_failure);
    } catch (...) {
        m_failure = "unknown failure while moving to the Recycle Bin";
        noteFailedItem();
        if (!m_quiet)
            writeLine(m_failure);
    }
}

void multiDeleteThread::noteFailedItem()
{
    // Items go in order, files first, and each is counted once it has had
    // its turn: the one after them is the one that stayed.
    std::size_t index = m_done;
    for (const ItemList *list : {&fileList, &dirList}) {
        if (index < list->size()) {
            auto it = list->begin();
            for (; index > 0; --index)
                ++it;
            m_failedItem = (*it).path();
            return;
        }
        index -= list->size();
    }
}

void multiDeleteThread::moved(const Item &item, bool folder, const Trashed &where)
{
    // The item has moved even when the observer then fails (its record line
    // cannot be written): it is counted all the same, and the item named as
    // the one that stayed is the next.  The observer comes first, so that
    // the progress reported with the count includes this item's size.
    ++m_done;
    std::exception_ptr failure;
    try {
        if (m_moved)
            m_moved(item, folder, where);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        QMutexLocker locker(&mutex());
        const int count = ++(*share_thread_arr)[0];
        Q_EMIT delete_process_signal(count);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (m_stopAsked && m_stopAsked())
        throw Stopped();
}
