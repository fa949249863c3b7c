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

} // namespace ReparseTag
