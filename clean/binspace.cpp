#include "binspace.h"

#include <algorithm>

namespace BinSpace {

std::optional<std::uint64_t> capacity(std::optional<std::uint32_t> policyPercent,
                                      std::optional<std::uint32_t> maxCapacityMegabytes,
                                      std::optional<std::uint64_t> volumeBytes)
{
    if (policyPercent) {
        if (!volumeBytes)
            return std::nullopt;
        const std::uint64_t percent = std::min<std::uint32_t>(*policyPercent, 100);
        // Divided first where the product could overflow.
        return *volumeBytes / 100 * percent + *volumeBytes % 100 * percent / 100;
    }
    if (maxCapacityMegabytes)
        return std::uint64_t(*maxCapacityMegabytes) * 1024 * 1024;
    if (!volumeBytes)
        return std::nullopt;
    constexpr std::uint64_t first = std::uint64_t(40) * 1024 * 1024 * 1024;
    if (*volumeBytes <= first)
        return *volumeBytes / 10;
    return first / 10 + (*volumeBytes - first) / 20;
}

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

} // namespace BinSpace
