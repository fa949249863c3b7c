#include "selectversion.h"

#include <cstdio>
#include <optional>

#include <QFileInfo>

#include "datafolder.h"
#include "error.h"
#include "folderlisting.h"
#include "knownplaces.h"
#include "storagelocation.h"
#include "storedpath.h"

using namespace DataFolder;

namespace {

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

// A lookup's answer, empty when there is no lookup.
QString ask(const std::function<QString()> &lookup)
{
    return lookup ? lookup() : QString();
}

std::string native(const QString &stored)
{
    return nativePath(StoredPath::toNative(stored));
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
    // A place that cannot be looked at is no place without the client: when
    // no other place has an account, its error is the answer.  But one
    // broken place must not hide the accounts of the others.
    std::optional<Error> unreadable;
    for (const QString &place : places()) {
        try {
            if (!OpenFolder::account(native(place)).isOpen())
                continue;
            const QString key = identity(StoredPath::toNative(place));
            if (seen.contains(key))
                continue;
            seen << key;
            // A place that exists is a data folder, even when it holds no
            // account.
            const QString prefix = join(place, QString()); // the place and its separator
            addAccounts(place, prefix, isNewTreeName(place), found);
        } catch (const Error &error) {
            std::fprintf(stderr, "passed over %s: %s\n", place.toUtf8().constData(), error.what());
            if (!unreadable)
                unreadable = error;
        }
    }
    if (found.paths.isEmpty() && unreadable)
        throw *unreadable;
    return {found.paths, found.names};
}
