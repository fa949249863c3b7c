#pragma once

#include <vector>

class OpenFolder;

// Where the client keeps what may be cleaned, for each way it has laid out an
// account folder.  One row per place: a fact found wrong is a change of one
// row.  Nothing that no row names is ever selected.
namespace Layouts {

enum class Layout {
    Classic, // "WeChat Files\<account>": FileStorage, the old flat folders, MsgAttach per chat
    Current, // "xwechat_files\<account>" of the 4.x clients: db_storage, msg, cache
};

// The categories in the order of ExpiredScan::get_fileNum's flags.
enum Category { PictureCache, Files, Pictures, Videos };

struct Place
{
    Layout layout;
    Category category;
    // A flat folder's files are examined one by one; a month-folder root's
    // subfolders are named after a year and a month.
    bool months;
    // Relative to the account folder, "/" between components; a component
    // "*" stands for every folder there (one per chat), which itself never
    // goes.
    const char *folder;
    // For month-folder roots: the part of each month folder that goes (whole
    // when the month has passed, its files one by one in the threshold
    // month), "/" between components; empty for the month folder itself.
    const char *below;
};

// Every place, category by category in flag order, flat folders first
// within each category and layout.
const std::vector<Place> &places();

// The layout of the open account folder, from what it holds: a folder named
// exactly "db_storage" or "msg" marks the 4.x clients' one.  The case is
// compared too, because the classic layout has "Msg", which a file system
// that ignores case would also open as "msg".  Classic when the folder is
// not open.  Throws Error when it cannot be listed.
Layout of(const OpenFolder &account);

} // namespace Layouts
