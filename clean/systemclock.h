#pragma once

#include <ctime>

#include "wallclock.h"

// The two calls of the C library that differ between platforms; one file per
// platform implements them (systemclock.cpp in platform/posix/ and platform/windows/).

// The local broken-down time of `t` in the zone TZ names; false when the
// zone rules cannot place it.  Thread-safe.
bool localTime(std::time_t t, std::tm *out);
