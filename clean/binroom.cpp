#include "binroom.h"

namespace BinRoom {

std::optional<BinShortfall> shortfall(const DriveNeed &need)
{
    BinShortfall found;
    found.drive = need.bin.drive;
    found.needed = need.needed;
    if (!need.bin.hasBin) {
        found.kind = BinShortfall::Kind::NoBin;
        return found;
    }
    if (!need.bin.limited)
        return std::nullopt;
    if (!need.bin.capacity) {
        found.kind = BinShortfall::Kind::UnknownSize;
        return found;
    }
    const std::uint64_t capacity = *need.bin.capacity;
    const std::uint64_t room = capacity > need.bin.used ? capacity - need.bin.used : 0;
    if (need.needed <= room)
        return std::nullopt;
    found.kind = BinShortfall::Kind::TooSmall;
    found.room = room;
    return found;
}

std::optional<BinShortfall> firstShortfall(const std::vector<DriveNeed> &needs)
{
    for (const DriveNeed &need : needs) {
        if (std::optional<BinShortfall> found = shortfall(need))
            return found;
    }
    return std::nullopt;
}

} // namespace BinRoom
