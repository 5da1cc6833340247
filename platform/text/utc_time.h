// The wall-clock time, for records that people read (the millisecond clock in clock.h is for
// waits).
#pragma once

#include <string>

// The current time in ISO 8601, UTC, to the millisecond: 2026-12-18T22:42:42.123Z.
std::string CurrentUtcTime();
