// Windows: a stored path is a native one, its separators made uniform.

#include "storedpath.h"

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

QString StoredPath::toNative(const QString &stored)
{
    const bool absolute = !stored.isEmpty() && isSeparator(stored.at(0));
    // "\\nas\home\…" names a share; with one backslash fewer it would be a
    // folder on the current drive.
    const bool share = absolute && stored.size() > 1 && isSeparator(stored.at(1));
    QString joined = components(stored).join(QLatin1Char('\\'));
    if (hasDriveLetter(stored) && joined.size() == 2)
        joined += QLatin1Char('\\');
    if (share)
        return QStringLiteral("\\\\") + joined;
    return absolute ? QLatin1Char('\\') + joined : joined;
}
