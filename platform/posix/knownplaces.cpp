// Not Windows: no known folders and no registry; the native client's home.

#include "knownplaces.h"

#include <QDir>
#include <QStandardPaths>

QString KnownPlaces::documents()
{
    return QString();
}

QString KnownPlaces::profile()
{
    return QString();
}

QString KnownPlaces::roamingAppData()
{
    return QString();
}

std::optional<QString> KnownPlaces::wechatFileSavePath()
{
    return std::nullopt;
}

QString KnownPlaces::nativeHome()
{
    return QDir::homePath();
}

QString KnownPlaces::nativeDocuments()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
