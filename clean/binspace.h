#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether a run fits in the Recycle Bin before anything moves.  A Windows bin
// that runs full drops its oldest items for good to make room, the earlier
// items of the same run included, so a run that would not fit must not start.

// One drive's Recycle Bin, as far as the system tells.
struct DriveBin
{
    std::string drive; // as the user knows it: "D:", or the folder a volume is mounted on
    bool hasBin = false; // false: no bin there, or one set to delete at once
    // The bin's configured size in bytes; nothing when the system does not say.
    std::optional<std::uint64_t> capacity;
    std::uint64_t used = 0; // bytes in the bin now
    // False where the bin never drops anything to make room (a trash with no
    // size limit); then its size does not matter.
    bool limited = true;
};

// What a run would move to one drive's bin.
struct DriveNeed
{
    DriveBin bin;
    std::uint64_t needed = 0; // bytes
};

struct BinShortfall
{
    enum class Kind {
        NoBin, // nothing may go there
        UnknownSize, // the bin may be too small and the system cannot say
        TooSmall, // the run would not fit in what is left
    };
    Kind kind = Kind::NoBin;
    std::string drive;
    std::uint64_t needed = 0; // bytes the run would move there
    std::uint64_t room = 0; // bytes left in the bin (TooSmall only)
};

namespace BinSpace {

// A bin's configured size in bytes, as Windows settles it: the "maximum
// Recycle Bin size" policy (`policyPercent`, a share of the volume, which
// overrides the user's setting) first, then the user's size for the volume
// (`maxCapacityMegabytes`), else the default share of the volume: 10 % of
// its first 40 GB and 5 % of the rest.  Nothing when none of these can be
// worked out (the volume's size unknown where it is needed).  A policy over
// 100 % counts as 100 %.
std::optional<std::uint64_t> capacity(std::optional<std::uint32_t> policyPercent,
                                      std::optional<std::uint32_t> maxCapacityMegabytes,
                                      std::optional<std::uint64_t> volumeBytes);

// Nothing when the bin takes `need.needed` more bytes without dropping
// anything.  A bin already over its size has no room left.
std::optional<BinShortfall> shortfall(const DriveNeed &need);

// The first drive, in the order given, whose bin cannot take its share.
std::optional<BinShortfall> firstShortfall(const std::vector<DriveNeed> &needs);

} // namespace BinSpace
