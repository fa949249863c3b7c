#pragma once

#include <map>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>

// One account folder of each way the client lays them out, for an age limit
// of 365 days: month folders before, at and after the threshold month, the
// per-chat folders that hold them, and the folders beside them that must
// never be touched (the message databases among them).  Each entry says what
// a clean does with it, so that a test checks the whole tree, not just the
// items it expects.
namespace LayoutFixture {

enum class Layout {
    Classic39, // "WeChat Files\wxid_…" of a 3.9 client: FileStorage, MsgAttach, the flat folders
    Current, // "xwechat_files\<name>_<4 hex>" of a 4.x client: db_storage, msg, cache
};

// The age limit the fixtures are made for.
constexpr int days = 365;

enum class Fate {
    Stays,
    File, // an item of the files list
    Folder, // an item of the folders list, moved whole
    With, // goes with the folder item it lies in
};

struct Entry
{
    // Below the account folder: "a/b/" a folder, "a/b" a file, "a/b>target"
    // a symbolic link (only where the system has them).
    QByteArray path;
    qint64 ageDays = 0; // files and links
    Fate fate = Fate::Stays;
    char category = 0; // of an item or what goes with it: c, f, p or v
};

// The account folder's name, which for the 4.x layout does not start with
// "wxid_", and its folder below the user's Documents.
QByteArray accountName(Layout layout);
QByteArray dataFolder(Layout layout);

// The entries of `layout` for a scan at `now` (seconds since the epoch),
// month folder names worked out in local time.
std::vector<Entry> entries(Layout layout, qint64 now);

// Makes the entries below `account`, ages counted back from `now`.  Empty on
// success, else what failed.
QByteArray build(const QByteArray &account, const std::vector<Entry> &entries, qint64 now);

// The paths of the items of the categories named by `flags` (c, f, p, v)
// whose fate is `fate` (File or Folder), relative to the account folder.
QByteArrayList items(const std::vector<Entry> &entries, Fate fate, const QByteArray &flags);

// What is below `root` ("/" between components): a file's size, time and
// content, a link's target, "folder" for a folder (whose time moving things
// in and out changes).  Links are not followed.
using Manifest = std::map<QByteArray, QByteArray>;
Manifest manifest(const QByteArray &root);

// `manifest` without the entries at or below each of `gone`.
Manifest without(Manifest manifest, const QByteArrayList &gone);

// The entries in which `actual` differs from `expected`, one a line; empty
// when they are the same.
QByteArray difference(const Manifest &actual, const Manifest &expected);

} // namespace LayoutFixture
