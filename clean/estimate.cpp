#include "estimate.h"

#include "accountsettings.h"
#include "cleaningrun.h"
#include "error.h"
#include "itemsize.h"

namespace Estimate {

Tally ofItems(const ItemList &files, const ItemList &folders, ItemSize &size)
{
    Tally tally;
    tally.files = qint64(files.size());
    tally.folders = qint64(folders.size());
    for (const Item &item : files)
        tally.bytes += size.of(item);
    for (const Item &item : folders)
        tally.bytes += size.of(item);
    return tally;
}

void eachPlanned(const CleaningRun &run, std::size_t worker, ItemSize &size,
                 const std::function<void(int category, bool folder, quint64 bytes)> &visit)
{
    const multiDeleteThread &lists = *run.workers()[worker];
    const ExpiredScan::Sections &sections = run.sections(worker);
    for (const bool folder : {false, true}) {
        std::size_t index = 0;
        for (const Item &item : folder ? lists.folders() : lists.files())
            visit(sections.categoryOf(folder, index++), folder, size.of(item));
    }
}

ByCategory ofPlan(const CleaningRun &run, std::size_t worker, ItemSize &size)
{
    ByCategory result;
    eachPlanned(run, worker, size, [&result](int category, bool folder, quint64 bytes) {
        Tally &tally = result[std::size_t(category)];
        ++(folder ? tally.folders : tally.files);
        tally.bytes += bytes;
    });
    return result;
}

Tally ofRun(const Document &config, const Checkpoint &checkpoint)
{
    // The clean's own plan, so that the two can never disagree on what goes.
    ExpiredScan scan;
    scan.setHeartbeat(checkpoint);
    CleaningRun run(std::move(scan));
    run.plan(config);
    ItemSize size(checkpoint);
    Tally tally;
    for (std::size_t w = 0; w < run.workers().size(); ++w) {
        for (const Tally &category : ofPlan(run, w, size))
            tally += category;
    }
    tally.skippedFolders = qint64(run.skippedFolders().size());
    return tally;
}

ByCategory ofAccount(const QString &folder, qint64 day, const Flags &flags,
                     const Checkpoint &checkpoint)
{
    AccountSettings account;
    account.enabled = true;
    account.folder = folder;
    account.ageDays = day;
    account.refusal = AccountSettings::refusalOf("the account", folder, day);
    account.pictureCache = flags[PictureCache];
    account.files = flags[Files];
    account.pictures = flags[Pictures];
    account.videos = flags[Videos];
    if (!account.refusal.empty())
        throw Error(account.refusal);
    ExpiredScan scan;
    scan.setHeartbeat(checkpoint);
    CleaningRun run(std::move(scan));
    run.plan(std::vector<AccountSettings> {account});
    if (run.workers().empty())
        return {};
    ItemSize size(checkpoint);
    return ofPlan(run, 0, size);
}

QString sizeText(quint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // 1023.97 KB would read "1024.0 KB": it is shown as the next unit.
    while (unit + 1 < std::size(units) && value >= 1024 - 0.05) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

} // namespace Estimate
