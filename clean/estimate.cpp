#include "estimate.h"

#include "accountsettings.h"
#include "cleaningrun.h"
#include "error.h"
#include "itemsize.h"

Tally &Tally::operator+=(const Tally &other)
{
    files += other.files;
    folders += other.folders;
    bytes += other.bytes;
    skippedFolders += other.skippedFolders;
    return *this;
}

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

Tally ofRun(const Document &config, const Checkpoint &checkpoint)
{
    // The clean's own planning, so that the two can never disagree on what
    // goes.
    ExpiredScan scan;
    scan.setHeartbeat(checkpoint);
    CleaningRun run(std::move(scan));
    run.plan(config);
    ItemSize size(checkpoint);
    Tally tally;
    for (const std::unique_ptr<multiDeleteThread> &worker : run.workers())
        tally += ofItems(worker->files(), worker->folders(), size);
    tally.skippedFolders = qint64(run.skippedFolders().size());
    return tally;
}

ByCategory ofAccount(const QString &folder, qint64 day, const Flags &flags,
                     const Checkpoint &checkpoint)
{
    if (const std::string why = AccountSettings::refusalOf("the account", folder, day);
        !why.empty())
        throw Error(why);
    ExpiredScan scan;
    scan.setHeartbeat(checkpoint);
    ItemSize size(checkpoint);
    ByCategory result;
    for (int c = 0; c < 4; ++c) {
        if (!flags[c])
            continue;
        ItemList files;
        ItemList folders;
        scan.get_fileNum(folder, day, c == PictureCache, c == Files, c == Pictures, c == Videos,
                         files, folders);
        result[c] = ofItems(files, folders, size);
    }
    return result;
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
