#include "wallclock.h"

#include <ctime>

#include "error.h"
#include "systemclock.h"

WallClock toWallClock(Moment moment)
{
    std::tm tm {};
    if (!localTime(std::time_t(moment.seconds), &tm))
        throw Error("cannot convert the time " + std::to_string(moment.seconds) + " to local time");
    const qint64 year = qint64(tm.tm_year) + 1900;
    if (year < 1 || year > 9999)
        throw Error("the time " + std::to_string(moment.seconds)
                    + " lies outside the calendar years 1 to 9999");
    // Built from the broken-down fields rather than an offset field, which
    // not every C library has.
    const qint64 days = daysFromCivil(year, tm.tm_mon + 1, tm.tm_mday);
    const qint64 seconds = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return {seconds, moment.nanoseconds};
}

namespace {

// Beyond any time of the calendar years 1 to 9999, with room to spare.
constexpr qint64 farAway = qint64(1) << 50;

qint64 ageInDays(WallClock now, WallClock then)
{
    qint64 seconds = now.seconds - then.seconds;
    if (now.nanoseconds < then.nanoseconds)
        --seconds;
    return floorDiv(seconds, 86400);
}

} // namespace

AgeLimit::AgeLimit(WallClock now, qint64 days)
    : m_now(now)
    , m_days(days)
{
    // An expired file has a local time of at most now - days whole days;
    // clamped so that no limit, however large, can overflow.
    const qint64 maxDays = farAway / 86400;
    m_boundary = days > maxDays ? -farAway : days < -maxDays ? farAway : now.seconds - days * 86400;
}

bool AgeLimit::expiredByLocalTime(Moment then) const
{
    return ageInDays(m_now, toWallClock(then)) >= m_days;
}

// Howard Hinnant's algorithms for the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 days, qint64 *year, int *month, int *day)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}
