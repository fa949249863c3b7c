// What a folder picked by hand leads to.

#include "datafolder.h"
#include "selectversion.h"
#include "storedpath.h"

using namespace DataFolder;

std::optional<PickedAccounts> accountsIn(const QString &file_path)
{
    const QString folder = StoredPath::toNative(file_path);
    const std::vector<Entry> entries = entriesOf(folder);
    const bool endsInSeparator
        = file_path.endsWith(QLatin1Char('/')) || file_path.endsWith(QLatin1Char('\\'));
    const QString prefix = endsInSeparator ? file_path : file_path + QLatin1Char('\\');

    PickedAccounts picked;
    // A classic data folder: every entry but the markers counts, files too.
    bool marked = false;
    for (const Entry &entry : entries) {
        if (isMarker(entry.name)) {
            marked = true;
            continue;
        }
        picked.paths << prefix + entry.name;
        picked.names << entry.name;
    }
    if (marked)
        return picked;

    // A 4.x data folder.
    picked = {};
    bool newTreeFolder = false;
    for (const Entry &entry : entries) {
        if (entry.name.compare(QLatin1String("all_users"), Qt::CaseInsensitive) == 0)
            newTreeFolder = true;
        if (!entry.folder || !isAccountIn(folder, entry.name, true))
            continue;
        newTreeFolder = true;
        picked.paths << prefix + entry.name;
        picked.names << entry.name;
    }
    if (newTreeFolder)
        return picked;

    // An account folder itself, of either kind.
    if (isNewAccount(folder) || isClassicAccount(folder)) {
        QString path = file_path;
        while (path.size() > 1
               && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
            path.chop(1);
        const QString name = lastComponent(path);
        if (name.isEmpty())
            return std::nullopt;
        return PickedAccounts {{path}, {name}};
    }

    // The folder that holds the data folders.
    bool parent = false;
    for (const QString &tree : {classicTree, newTree}) {
        if (!isFolder(folder, tree))
            continue;
        parent = true;
        addAccounts(prefix + tree, prefix + tree + QLatin1Char('\\'), tree == newTree, picked);
    }
    if (parent)
        return picked;
    return std::nullopt;
}

int check_dir(const QString &file_path)
{
    return accountsIn(file_path) ? 0 : 1;
}
