#include "cleaningrun.h"

#include <limits>

#include <QDir>

#include "error.h"
#include "itemsize.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

namespace Key = ConfigFile::Key;

const Document &member(const Document &object, const char *key, const std::string &where)
{
    if (!object.is_object())
        throw Error(where + " is not an object");
    const auto found = object.find(key);
    if (found == object.end())
        throw Error(where + " lacks \"" + key + "\"");
    return *found;
}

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
    const Document &users = member(config, Key::users, "the settings");
    if (!users.is_array())
        throw Error(std::string("\"users\" is not a list"));

    std::size_t i = 0;
    for (const Document &record : users) {
        const std::string where = "account record " + std::to_string(i);
        ItemList file_list;
        ItemList dir_list;
        if (isSet(member(record, Key::isClean, where))) {
            const Document &folders = member(config, Key::dataDir, "the settings");
            if (!folders.is_array() || i >= folders.size())
                throw Error(where + " has no folder in \"data_dir\"");
            const Document &folder = folders.at(i);
            if (!folder.is_string())
                throw Error("entry " + std::to_string(i) + " of \"data_dir\" is not a string");
            // A blank or relative entry would be looked up from the file
            // system's root or the working folder: never an account's folder.
            if (!QDir::isAbsolutePath(
                    StoredPath::toNative(QString::fromStdString(folder.get<std::string>()))))
                throw Error("entry " + std::to_string(i)
                            + " of \"data_dir\" is not an absolute path");
            const std::optional<qint64> day
                = WholeNumber::fromJson(member(record, Key::cleanDays, where));
            if (!day)
                throw Error(where + ": \"clean_days\" is not a whole number");

            m_scan.get_fileNum(QString::fromStdString(folder.get<std::string>()), *day,
                               isSet(member(record, Key::cleanPicCache, where)),
                               isSet(member(record, Key::cleanFile, where)),
                               isSet(member(record, Key::cleanPic, where)),
                               isSet(member(record, Key::cleanVideo, where)), file_list, dir_list);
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
        ++i;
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
                for (const Item &item : *list)
                    sizes.push_back(size.of(item));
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
