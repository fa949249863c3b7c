// Outside Windows the client runs under Wine, so drive letters lead into its prefix.

#include "storedpath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString winePrefix()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return QDir::homePath() + QStringLiteral("/.wine");
}

// The entry of `folder` named `name`, or one that differs from it only in
// letter case; `name` itself when there is neither.
QString matchCase(const QString &folder, const QString &name)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden
                                                       | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

} // namespace

QString StoredPath::toNative(const QString &stored)
{
    if (!StoredPath::hasDriveLetter(stored)) {
        // The native client's places are stored as native paths, where a
        // backslash may belong to a name: what exists as it stands is that.
        if (stored.startsWith(QLatin1Char('/')) && stored.contains(QLatin1Char('\\'))
            && QFileInfo::exists(stored))
            return stored;
        const QString joined = StoredPath::components(stored).join(QLatin1Char('/'));
        const bool absolute
            = stored.startsWith(QLatin1Char('/')) || stored.startsWith(QLatin1Char('\\'));
        return absolute ? QLatin1Char('/') + joined : joined;
    }

    QStringList parts = StoredPath::components(stored);
    const QChar drive = parts.takeFirst().at(0).toLower();
    QString path = winePrefix();
    if (drive == QLatin1Char('c'))
        path += QStringLiteral("/drive_c");
    else
        path += QStringLiteral("/dosdevices/") + drive + QLatin1Char(':');
    for (const QString &part : qAsConst(parts))
        path += QLatin1Char('/') + matchCase(path, part);
    return path;
}
