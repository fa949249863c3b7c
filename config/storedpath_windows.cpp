// Windows: a stored path is a native one, its separators made uniform.

#include "storedpath.h"

QString StoredPath::toNative(const QString &stored)
{
    const bool absolute
        = stored.startsWith(QLatin1Char('\\')) || stored.startsWith(QLatin1Char('/'));
    QString joined = components(stored).join(QLatin1Char('\\'));
    if (hasDriveLetter(stored) && joined.size() == 2)
        joined += QLatin1Char('\\');
    return absolute ? QLatin1Char('\\') + joined : joined;
}
