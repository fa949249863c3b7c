#pragma once

#include <optional>

#include <QString>

// What Windows says about where the user's folders are, and what the
// client's 3.x edition left in the registry.  Outside Windows there is no
// such answer: the client's Windows edition runs under Wine, whose folders
// discovery derives from the login name, and its native edition keeps its
// data below the home folder.
namespace KnownPlaces {

// The user's Documents, profile (%USERPROFILE%) and roaming application data
// (%APPDATA%) folders where the system keeps them now, in Windows form: often
// moved to another drive or into a synced folder.  Empty where the system has
// no such notion (not Windows) or cannot say.
QString documents();
QString profile();
QString roamingAppData();

// The string value FileSavePath of HKCU\Software\Tencent\WeChat, where the
// client's 3.x edition notes a data folder the user moved.  Nothing when the
// value is missing (as it often is), is no string, or there is no registry.
std::optional<QString> wechatFileSavePath();

// The home folder and the Documents folder (XDG's, which may be localised:
// ~/文档) in native form where the client has a native edition (Linux);
// empty where it has none (Windows).
QString nativeHome();
QString nativeDocuments();

} // namespace KnownPlaces
