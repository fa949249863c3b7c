#include "systemclock.h"

#include <windows.h>

namespace {

using ReadClock = VOID(WINAPI *)(LPFILETIME);

// The precise clock came with Windows 8; Windows 7 has the plain one, whose
// steps are the timer's (about 15 ms), which is enough for file ages.  Looked
// up once, at run time, so that the program starts on Windows 7 at all.
ReadClock systemClock()
{
    static const ReadClock clock = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC precise
            = kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
        return precise ? reinterpret_cast<ReadClock>(reinterpret_cast<void *>(precise))
                       : &GetSystemTimeAsFileTime;
    }();
    return clock;
}

} // namespace

// MinGW's msvcrt has no timespec_get; the system's own clock has 100 ns steps
// since 1601-01-01 UTC.
Moment currentMoment()
{
    FILETIME ft;
    systemClock()(&ft);
    const qint64 ticks = (qint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr qint64 ticksPerSecond = 10000000;
    constexpr qint64 secondsFrom1601To1970 = 11644473600;
    return {ticks / ticksPerSecond - secondsFrom1601To1970, long(ticks % ticksPerSecond) * 100L};
}

bool localTime(std::time_t t, std::tm *out)
{
    return localtime_s(out, &t) == 0;
}
