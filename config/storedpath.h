#pragma once

#include <QString>
#include <QStringList>

// Paths in "config.json" are in Windows form, with backslashes, slashes or
// both; those of the native Linux client are native absolute paths.  On
// other systems the Windows client runs under Wine, so a path with a drive
// letter lives inside the Wine prefix.
namespace StoredPath {

// The native path of a stored one.  Separators of either kind are read as one
// and repeated ones collapse.  On Windows that is all.  Elsewhere "C:\a\b"
// becomes $WINEPREFIX/drive_c/a/b (~/.wine when WINEPREFIX is unset or
// empty), other drive letters go through the prefix's dosdevices links, and
// each component that does not exist under its exact name is matched without
// regard to letter case, as Windows would ("Users" finds Wine's "users").
// Paths without a drive letter have their separators made uniform, but
// elsewhere a native absolute path (the native client's) that names
// something as it stands is returned unchanged, backslashes and all.
QString toNative(const QString &stored);

// The components of a path split at either separator, empty ones dropped.
QStringList components(const QString &path);
// Whether the path starts with an ASCII drive letter and a colon, alone or
// followed by a separator.
bool hasDriveLetter(const QString &path);

} // namespace StoredPath
