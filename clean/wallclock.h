#pragma once

#include <functional>

#include <QtGlobal>

// Readings of the local clock as the scan compares them: local wall-clock
// values, so that a daylight-saving change between two of them shifts their
// difference by the size of the change, as the user's calendar would.

// A moment: seconds and nanoseconds since 1970-01-01 00:00 UTC.
struct Moment
{
    qint64 seconds = 0;
    long nanoseconds = 0;
};

// A local date and time: seconds and nanoseconds since 1970-01-01 00:00 of
// the local calendar, read as if the local time were UTC.
struct WallClock
{
    qint64 seconds = 0;
    long nanoseconds = 0;
};

// Where "now" comes from; tests put in a fixed moment.
using Clock = std::function<Moment()>;

// The system's real-time clock.
Moment currentMoment();

// The moment in the local time zone (TZ as it stands).  Throws Error when the
// zone rules cannot place it or its local year lies outside 1 to 9999, the
// span of the calendar the program works in.
WallClock toWallClock(Moment moment);

// The age rule of the scan: a file changed at `then` has expired when the
// whole days of local wall clock between it and `now` are at least `days`,
// so a daylight-saving change between the two shifts its age by the size of
// the change.  The local time is worked out only for the files within a few
// days of the boundary; every other file is judged by its raw time alone,
// with the same answers.
class AgeLimit
{
public:
    AgeLimit(WallClock now, qint64 days);

    // Throws Error as toWallClock does, for the files that need it.
    bool expired(Moment then) const
    {
        if (then.seconds >= plainFirst && then.seconds <= plainLast) {
            if (then.seconds < m_boundary - zoneMargin)
                return true;
            if (then.seconds > m_boundary + zoneMargin)
                return false;
        }
        return expiredByLocalTime(then);
    }

private:
    // More than any local time lies from UTC, even in the widest TZ string
    // (167 hours): within this of the boundary, the local time decides.
    static constexpr qint64 zoneMargin = 8 * 86400;
    // Raw times that every platform's local-time conversion takes, a margin
    // inside 1970 to 3000; outside them the conversion decides, and may fail.
    static constexpr qint64 plainFirst = zoneMargin;
    static constexpr qint64 plainLast = 32503680000 - zoneMargin;

    bool expiredByLocalTime(Moment then) const;

    WallClock m_now;
    qint64 m_days;
    // The latest raw time of an expired file, give or take the largest
    // offset a time zone can have.
    qint64 m_boundary;
};

// Day numbers of the proleptic Gregorian calendar, 0 for 1970-01-01.
qint64 daysFromCivil(qint64 year, int month, int day);
void civilFromDays(qint64 days, qint64 *year, int *month, int *day);

// Division rounded toward minus infinity (C++ rounds toward zero).
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
