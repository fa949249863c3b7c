#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The client's own note of where the user moved its data folder.  The 4.x
// client keeps it in a small file of its configuration folder (on Windows
// %APPDATA%\Tencent\xwechat\config, natively ~/.xwechat/config): a single
// line naming the folder that holds xwechat_files, or "MyDocument:" for the
// Documents folder.  The 3.x client keeps the same kind of value in the
// registry (KnownPlaces::wechatFileSavePath) and in
// %APPDATA%\Tencent\WeChat\All Users\config\3ebffe94.ini.
namespace StorageLocation {

// The name of the 4.x client's file: the MD5, in lower-case hexadecimal, of
// the key it stores the folder under, then ".ini".
QString fileName();

// The text of a small file written by a Windows program: UTF-8 with or
// without a byte-order mark, or UTF-16LE with or without one, with blanks,
// line breaks and null characters around it dropped, and double quotes
// around it.  Nothing for what is
// none of these, is longer than a setting can be, or holds a line break or
// another control character inside.
std::optional<QString> decode(const QByteArray &bytes);

// decode() of the file at `nativePath`; nothing when it is missing or cannot
// be read: a setting discovery cannot use is passed over, never an error.
std::optional<QString> readFile(const QString &nativePath);

// The folder a setting's value names: `documents` for "MyDocument:" (nothing
// when that is empty), an absolute path without trailing separators (Windows
// form, a drive letter or a UNC share, with backslashes throughout; a native
// POSIX path as it is, only when `nativeAllowed`), nothing for anything else.
std::optional<QString> folderNamed(const QString &value, const QString &documents,
                                   bool nativeAllowed);

} // namespace StorageLocation
