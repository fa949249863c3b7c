#include "reparsetag.h"

namespace ReparseTag {

bool leadsElsewhere(std::uint32_t tag)
{
    if (tag == unknown || tag == mountPoint || tag == symbolicLink)
        return true;
    // The name-surrogate bit (IsReparseTagNameSurrogate): the item stands
    // for another named one, as WSL's links and containers' links do.
    // Cloud files (IO_REPARSE_TAG_CLOUD*), deduplication and compression
    // tags lack it: their data is the item's own.
    constexpr std::uint32_t nameSurrogate = 0x20000000;
    return (tag & nameSurrogate) != 0;
}

namespace {

constexpr std::uint32_t reparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT

bool notFound(std::uint32_t error)
{
    return error == 2 || error == 3; // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
}

} // namespace

Kind judge(const Look &look, std::uint32_t &error)
{
    error = 0;
    if (!look.attributesRead) {
        if (notFound(look.attributesError))
            return Kind::Absent;
        error = look.attributesError;
        return Kind::Unreadable;
    }
    if (!(look.attributes & reparsePoint))
        return Kind::Plain;
    if (!look.tagRead) {
        if (notFound(look.tagError))
            return Kind::Absent;
        error = look.tagError;
        return Kind::Unreadable;
    }
    return leadsElsewhere(look.tag) ? Kind::Link : Kind::Plain;
}

} // namespace ReparseTag
