#include "selectversion.h"

#include <algorithm>

#include "error.h"
#include "folderlisting.h"
#include "storedpath.h"

bool isMarker(const QString &name)
{
    return name == QLatin1String("All Users") || name == QLatin1String("Applet");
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

selectVersion::selectVersion(DocumentsLookup documents)
    : m_documents(std::move(documents))
{ }

std::pair<QStringList, QStringList> selectVersion::getAllPath() const
{
    QStringList places = candidates(loginName());
    // Only a missing place is passed over: one that cannot be looked at is
    // an error, not a place without the client.
    const auto exists = [](const QString &place) {
        return OpenFolder::account(nativePath(StoredPath::toNative(place))).isOpen();
    };
    // Documents is often moved to another drive or into a synced folder; the
    // system is asked only when the fixed places found nothing.
    if (std::none_of(places.cbegin(), places.cend(), exists) && m_documents) {
        QString documents = m_documents();
        while (documents.endsWith(QLatin1Char('\\')) || documents.endsWith(QLatin1Char('/')))
            documents.chop(1);
        if (!documents.isEmpty())
            places.append(documents + QStringLiteral("\\WeChat Files"));
    }

    std::pair<QStringList, QStringList> found;
    for (const QString &candidate : qAsConst(places)) {
        if (!exists(candidate))
            continue;
        const std::string native = nativePath(StoredPath::toNative(candidate));
        // The first place that exists is the data folder, even when it
        // holds no account.
        listFolder(native, ListingDetail::Kind, [&](const FolderEntry &entry) {
            const QString name = displayPath(entry.name);
            if (isMarker(name) || entry.kind != FolderEntry::Kind::Folder)
                return;
            found.first.append(candidate + QLatin1Char('\\') + name);
            found.second.append(name);
        });
        break;
    }
    return found;
}

std::optional<QStringList> accountsIn(const QString &file_path)
{
    QStringList names;
    bool marked = false;
    listFolder(nativePath(StoredPath::toNative(file_path)), ListingDetail::Kind,
               [&](const FolderEntry &entry) {
                   const QString name = displayPath(entry.name);
                   if (isMarker(name))
                       marked = true;
                   else
                       names << name;
               });
    if (!marked)
        return std::nullopt;
    return names;
}

int check_dir(const QString &file_path)
{
    return accountsIn(file_path) ? 0 : 1;
}
