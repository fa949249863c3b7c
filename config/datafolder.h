#pragma once

#include <vector>

#include <QString>

#include "selectversion.h"

// How each tree of the client keeps its accounts, shared by discovery and
// the folder picked by hand.  Folders are in native form.
namespace DataFolder {

extern const QString classicTree; // "WeChat Files", the 3.x client's
extern const QString newTree; // "xwechat_files", the 4.x client's

// The last component of a path of either form; empty for none.
QString lastComponent(const QString &path);
// Whether the last component is newTree, in any letter case.
bool isNewTreeName(const QString &path);

// Whether `name` inside `nativeFolder` is a folder (links followed).
bool isFolder(const QString &nativeFolder, const QString &name);
// The 4.x client's entries beside its accounts: all_users, Backup, WMPF
// (and the 3.x markers), in any letter case.
bool isNewTreeNonAccount(const QString &name);
// A 4.x account folder holds db_storage or msg.
bool isNewAccount(const QString &nativeFolder);
// A 3.x account folder holds FileStorage, Image\Image, or two of the old
// flat folders Attachment, Files and Video.
bool isClassicAccount(const QString &nativeFolder);
// Whether the folder `name` in the data folder at `nativeFolder` is an
// account, by the rule of its tree (`newKind`: the 4.x one).
bool isAccountIn(const QString &nativeFolder, const QString &name, bool newKind);

struct Entry
{
    QString name;
    bool folder = false;
};
// The entries of a folder in listing order.  Throws Error when it cannot
// be listed.
std::vector<Entry> entriesOf(const QString &nativeFolder);

// Appends the accounts of the data folder at `stored` (stored form) to
// `found`, each path `prefix` and the name.  Throws Error when it cannot be
// listed.
void addAccounts(const QString &stored, const QString &prefix, bool newKind, PickedAccounts &found);

} // namespace DataFolder
