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

// What the file system said of one item: its attributes, and for a reparse
// point the tag of its folder entry; each call's error code where it failed
// (a Win32 error: 2 and 3 mean nothing is there).
struct Look
{
    bool attributesRead = false;
    std::uint32_t attributes = 0;
    std::uint32_t attributesError = 0;
    bool tagRead = false; // looked for only with the reparse attribute
    std::uint32_t tag = unknown;
    std::uint32_t tagError = 0;
};

enum class Kind {
    Absent, // nothing there: not found, or gone between the two calls
    Plain, // no reparse point, or one whose data is its own (cloud files)
    Link, // leads elsewhere: neither followed nor moved
    Unreadable, // a call failed otherwise (no access, in use, a bad name):
                // whether it is a link cannot be told, so it is refused
};

// The item's kind by what `look` says.  `error` is set to the failed call's
// code for Unreadable, else 0.
Kind judge(const Look &look, std::uint32_t &error);

} // namespace ReparseTag
