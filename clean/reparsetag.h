#pragma once

#include <cstdint>

// What a Windows reparse point is, by its tag.  Many files carry the reparse
// attribute without leading anywhere: OneDrive keeps every file and folder
// it backs up as one (placeholders or fully downloaded), and so do
// deduplicated and compressed files.  Only a tag that names another place
// (a symbolic link, a junction or mount point, or any other "name
// surrogate") makes a link, which a clean must neither follow nor move.
// Pure, so that it is tested everywhere.
namespace ReparseTag {

constexpr std::uint32_t mountPoint = 0xA0000003; // IO_REPARSE_TAG_MOUNT_POINT, junctions too
constexpr std::uint32_t symbolicLink = 0xA000000C; // IO_REPARSE_TAG_SYMLINK
// What a reader returns when the item has the attribute but its tag could
// not be read: no real tag is 0.
constexpr std::uint32_t unknown = 0;

// True when an item with the reparse attribute and this tag leads elsewhere,
// or when its tag is unknown (then it is taken for a link: leaving an item
// alone is safe, following a link is not).
bool leadsElsewhere(std::uint32_t tag);

} // namespace ReparseTag
