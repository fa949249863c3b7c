#include "selectversion.h"

#include <QFileInfo>

#include "error.h"
#include "folderlisting.h"
#include "knownplaces.h"
#include "storagelocation.h"
#include "storedpath.h"

namespace {

const QString classicTree = QStringLiteral("WeChat Files");
const QString newTree = QStringLiteral("xwechat_files");

// Whether a path is in native POSIX form rather than Windows form.
bool isNative(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

QString join(QString folder, const QString &name)
{
    const QChar separator = isNative(folder) ? QLatin1Char('/') : QLatin1Char('\\');
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder + separator + name;
}

QString lastComponent(const QString &path)
{
    const QStringList parts = StoredPath::components(path);
    return parts.isEmpty() ? QString() : parts.last();
}

// A lookup's answer, empty when there is no lookup.
QString ask(const std::function<QString()> &lookup)
{
    return lookup ? lookup() : QString();
}

std::string native(const QString &stored)
{
    return nativePath(StoredPath::toNative(stored));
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

struct Entry
{
    QString name;
    bool folder = false;
};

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

bool isNewTreeName(const QString &path)
{
    return lastComponent(path).compare(newTree, Qt::CaseInsensitive) == 0;
}

// What identifies a folder however it was reached: its path with links
// resolved, compared without letter case where paths have drive letters.
QString identity(const QString &nativeFolder)
{
    const QString canonical = QFileInfo(nativeFolder).canonicalFilePath();
    const QString path = canonical.isEmpty() ? nativeFolder : canonical;
    return StoredPath::hasDriveLetter(path) ? path.toCaseFolded() : path;
}

} // namespace

bool isMarker(const QString &name)
{
    return name == QLatin1String("All Users") || name == QLatin1String("Applet");
}

selectVersion::Lookups selectVersion::Lookups::ofThisSystem()
{
    return {KnownPlaces::documents,          KnownPlaces::profile,    KnownPlaces::roamingAppData,
            KnownPlaces::wechatFileSavePath, KnownPlaces::nativeHome, KnownPlaces::nativeDocuments};
}

QString selectVersion::loginName()
{
    for (const char *variable : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    throw Error(std::string("no login name: LOGNAME, USER, LNAME and USERNAME are all unset"));
}

QStringList selectVersion::candidates(const QString &login)
{
    const QString home = QStringLiteral("C:\\Users\\") + login;
    const QString store = QStringLiteral("\\AppData\\Local\\Packages\\TencentWeChatLimited.%1"
                                         "_sdtnhv12zgd7a\\LocalCache\\Roaming\\Tencent\\"
                                         "WeChatAppStore\\WeChatAppStore Files");
    return {
        home + QStringLiteral("\\Documents\\WeChat Files"),
        home + store.arg(QStringLiteral("forWindows10")),
        home + store.arg(QStringLiteral("WeChatUWP")),
    };
}

selectVersion::selectVersion(Lookups lookups)
    : m_lookups(std::move(lookups))
{ }

QStringList selectVersion::places() const
{
    const QString login = loginName();
    QStringList places = candidates(login);

    // Where Windows cannot say (and under Wine, which has no such notion
    // here), the folders are where a fresh profile has them.
    const QString home = QStringLiteral("C:\\Users\\") + login;
    const auto orDefault = [](const QString &answer, const QString &fallback) {
        // A native answer comes only from a test's lookup.
        const std::optional<QString> folder = StorageLocation::folderNamed(answer, {}, true);
        return folder ? *folder : fallback;
    };
    const QString documents
        = orDefault(ask(m_lookups.documents), home + QStringLiteral("\\Documents"));
    const QString profile = orDefault(ask(m_lookups.profile), home);
    const QString appData
        = orDefault(ask(m_lookups.roamingAppData), home + QStringLiteral("\\AppData\\Roaming"));

    // The folder a storage-location setting names, when it names one.
    const auto named = [](QStringList &into, const std::optional<QString> &value,
                          const QString &documentsFolder, bool native) {
        if (!value)
            return;
        if (const auto folder = StorageLocation::folderNamed(*value, documentsFolder, native))
            into << *folder;
    };

    QStringList parents {documents, profile};
    named(parents,
          StorageLocation::readFile(
              StoredPath::toNative(appData + QStringLiteral("\\Tencent\\xwechat\\config\\")
                                   + StorageLocation::fileName())),
          documents, false);
    // The 3.x client notes it in the registry, and in a file too, which is
    // what there is to read under Wine.
    if (m_lookups.fileSavePath) {
        const std::optional<QString> value = m_lookups.fileSavePath();
        named(parents, value ? std::optional<QString>(value->trimmed()) : std::nullopt, documents,
              false);
    }
    named(parents,
          StorageLocation::readFile(StoredPath::toNative(
              appData + QStringLiteral("\\Tencent\\WeChat\\All Users\\config\\3ebffe94.ini"))),
          documents, false);

    const QString nativeHome = ask(m_lookups.nativeHome);
    QStringList nativeParents;
    if (isNative(nativeHome)) {
        // The client uses XDG's Documents, often ~/文档 on a Chinese desktop.
        const QString xdgDocuments = ask(m_lookups.nativeDocuments);
        const QString nativeDocuments
            = isNative(xdgDocuments) ? xdgDocuments : join(nativeHome, QStringLiteral("Documents"));
        nativeParents << join(nativeHome, QStringLiteral("Documents"));
        if (isNative(xdgDocuments))
            nativeParents << xdgDocuments;
        nativeParents << nativeHome;
        named(nativeParents,
              StorageLocation::readFile(join(nativeHome, QStringLiteral(".xwechat/config/"))
                                        + StorageLocation::fileName()),
              nativeDocuments, true);
    }

    // A setting may name the data folder itself rather than its parent.
    for (const QString &parent : qAsConst(parents)) {
        const QString last = lastComponent(parent);
        if (last.compare(classicTree, Qt::CaseInsensitive) == 0
            || last.compare(newTree, Qt::CaseInsensitive) == 0)
            places << parent;
        else
            places << join(parent, classicTree) << join(parent, newTree);
    }
    // The native client has only the new tree.
    for (const QString &parent : qAsConst(nativeParents))
        places << (isNewTreeName(parent) ? parent : join(parent, newTree));
    return places;
}

std::pair<QStringList, QStringList> selectVersion::getAllPath() const
{
    PickedAccounts found;
    QStringList seen;
    for (const QString &place : places()) {
        // Only a missing place is passed over: one that cannot be looked at
        // is an error, not a place without the client.
        if (!OpenFolder::account(native(place)).isOpen())
            continue;
        const QString key = identity(StoredPath::toNative(place));
        if (seen.contains(key))
            continue;
        seen << key;
        // A place that exists is a data folder, even when it holds no account.
        const QString prefix = join(place, QString()); // the place and its separator
        addAccounts(place, prefix, isNewTreeName(place), found);
    }
    return {found.paths, found.names};
}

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
