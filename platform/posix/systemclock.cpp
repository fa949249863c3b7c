#include "systemclock.h"

Moment currentMoment()
{
    std::timespec ts;
    std::timespec_get(&ts, TIME_UTC);
    return {qint64(ts.tv_sec), long(ts.tv_nsec)};
}

bool localTime(std::time_t t, std::tm *out)
{
    return localtime_r(&t, out) != nullptr;
}
