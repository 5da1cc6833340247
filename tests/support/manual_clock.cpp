/*
 * A reading returns the counter's old value before adding advancePerReading; a sleep moves time
 * before its hook runs.
 */
#include "tests/support/manual_clock.h"

DWORD ManualClock::TickCount() {
    const DWORD reading = now;
    now += advancePerReading;
    return reading;
}

void ManualClock::Sleep(DWORD milliseconds) {
    now += milliseconds;
    sleeps.push_back(milliseconds);
    if (onSleep) {
        onSleep(milliseconds);
    }
}
