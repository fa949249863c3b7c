#include "layouts.h"

#include <string_view>

#include "folderlisting.h"

namespace Layouts {

const std::vector<Place> &places()
{
    static const std::vector<Place> table = {
        {Layout::Classic, PictureCache, false, "Attachment", ""},
        {Layout::Classic, PictureCache, true, "FileStorage/Cache", ""},
        {Layout::Current, PictureCache, true, "cache", ""},

        {Layout::Classic, Files, false, "Files", ""},
        {Layout::Classic, Files, true, "FileStorage/File", ""},
        // Some 3.6 and 3.7.0 clients kept received files per chat.
        {Layout::Classic, Files, true, "FileStorage/MsgAttach/*/File", ""},
        {Layout::Current, Files, true, "msg/file", ""},

        {Layout::Classic, Pictures, false, "Image/Image", ""},
        {Layout::Classic, Pictures, true, "FileStorage/Image", ""},
        // From 3.7 on, the pictures of each chat and their thumbnails.
        {Layout::Classic, Pictures, true, "FileStorage/MsgAttach/*/Image", ""},
        {Layout::Classic, Pictures, true, "FileStorage/MsgAttach/*/Thumb", ""},
        // A month folder of a chat holds more than pictures: only Img goes.
        {Layout::Current, Pictures, true, "msg/attach/*", "Img"},

        {Layout::Classic, Videos, false, "Video", ""},
        {Layout::Classic, Videos, true, "FileStorage/Video", ""},
        {Layout::Current, Videos, true, "msg/video", ""},
    };
    return table;
}

Layout of(const OpenFolder &account)
{
    if (!account.isOpen())
        return Layout::Classic;
    bool current = false;
    account.list(ListingDetail::Kind, [&current](const EntryView &entry) {
        if (entry.kind == FolderEntry::Kind::Folder
            && (entry.name == std::string_view("db_storage")
                || entry.name == std::string_view("msg")))
            current = true;
    });
    return current ? Layout::Current : Layout::Classic;
}

} // namespace Layouts
