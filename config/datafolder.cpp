// The account rules of the client's two trees.

#include "datafolder.h"

#include <QFileInfo>

#include "folderlisting.h"
#include "storedpath.h"

namespace DataFolder {

const QString classicTree = QStringLiteral("WeChat Files");
const QString newTree = QStringLiteral("xwechat_files");

QString lastComponent(const QString &path)
{
    const QStringList parts = StoredPath::components(path);
    return parts.isEmpty() ? QString() : parts.last();
}

bool isNewTreeName(const QString &path)
{
    return lastComponent(path).compare(newTree, Qt::CaseInsensitive) == 0;
}

bool isFolder(const QString &nativeFolder, const QString &name)
{
    return QFileInfo(nativeFolder + QLatin1Char('/') + name).isDir();
}

// The 4.x client's folders beside its accounts.  Windows does not tell
// letter cases apart, so neither do we.
bool isNewTreeNonAccount(const QString &name)
{
    for (const char *other : {"all_users", "Backup", "WMPF", "All Users", "Applet"}) {
        if (name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A 4.x account folder holds its message databases or its message files.
bool isNewAccount(const QString &nativeFolder)
{
    return isFolder(nativeFolder, QStringLiteral("db_storage"))
        || isFolder(nativeFolder, QStringLiteral("msg"));
}

// A classic account folder holds FileStorage, or the older clients' flat
// folders: Image\Image alone, or two of the others, since a single folder
// named Files or Video is found in many a folder that is no account.
bool isClassicAccount(const QString &nativeFolder)
{
    if (isFolder(nativeFolder, QStringLiteral("FileStorage"))
        || isFolder(nativeFolder, QStringLiteral("Image/Image")))
        return true;
    int flat = 0;
    for (const char *name : {"Attachment", "Files", "Video"})
        flat += isFolder(nativeFolder, QLatin1String(name)) ? 1 : 0;
    return flat >= 2;
}

std::vector<Entry> entriesOf(const QString &nativeFolder)
{
    std::vector<Entry> entries;
    listFolder(nativePath(nativeFolder), ListingDetail::Kind, [&](const FolderEntry &entry) {
        entries.push_back({displayPath(entry.name), entry.kind == FolderEntry::Kind::Folder});
    });
    return entries;
}

// Whether the folder `name` in the data folder at `nativeFolder` is an
// account, by the rule of its tree: in a 4.x tree only a folder that holds
// an account's data, in a classic one every folder but the markers.
bool isAccountIn(const QString &nativeFolder, const QString &name, bool newKind)
{
    if (!newKind)
        return !isMarker(name);
    return !isNewTreeNonAccount(name) && isNewAccount(nativeFolder + QLatin1Char('/') + name);
}

// The accounts of the data folder at `stored`; each path is `prefix` and
// the name.
void addAccounts(const QString &stored, const QString &prefix, bool newKind, PickedAccounts &found)
{
    const QString folder = StoredPath::toNative(stored);
    for (const Entry &entry : entriesOf(folder)) {
        if (!entry.folder || !isAccountIn(folder, entry.name, newKind))
            continue;
        found.paths << prefix + entry.name;
        found.names << entry.name;
    }
}

} // namespace DataFolder
