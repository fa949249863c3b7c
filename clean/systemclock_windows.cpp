#include "systemclock.h"

#include <windows.h>

// MinGW's msvcrt has no timespec_get; the system's own clock has 100 ns steps
// since 1601-01-01 UTC.
Moment currentMoment()
{
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const qint64 ticks = (qint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr qint64 ticksPerSecond = 10000000;
    constexpr qint64 secondsFrom1601To1970 = 11644473600;
    return {ticks / ticksPerSecond - secondsFrom1601To1970, long(ticks % ticksPerSecond) * 100L};
}

bool localTime(std::time_t t, std::tm *out)
{
    return localtime_s(out, &t) == 0;
}
