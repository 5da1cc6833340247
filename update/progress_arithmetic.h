// The arithmetic of a progress display: the percentage shown for a position of the bar, and
// the share of a clock's duration that has elapsed. The progress window and the console's
// progress line compute them alike.
#pragma once

#include "platform/system/types.h"

// The percentage of pos in the range lower to upper, truncated toward zero, with 32-bit
// arithmetic that wraps as the machine's does. An empty range shows 0.
int PercentOfRange(int pos, int lower, int upper);

// The elapsed share (0 to 99) of the clock that started at start and runs for duration, read
// at now; false when the clock has no duration or the share has reached 100. Unsigned 32-bit
// throughout, so that a wrap of the tick counter does no harm.
bool ElapsedShare(DWORD start, DWORD duration, DWORD now, int& share);
