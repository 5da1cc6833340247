// A clock for tests: time moves only when the test, or a Sleep, moves it. It can start
// anywhere, just below the wrap of the counter included, and it records every sleep.
#pragma once

#include <functional>
#include <vector>

#include "platform/system/clock.h"

class ManualClock final : public Clock {
  public:
    explicit ManualClock(DWORD start = 0) : now(start) {}

    DWORD TickCount() override;
    // Moves time forward at once by the whole wait and records it.
    void Sleep(DWORD milliseconds) override;

    void Advance(DWORD milliseconds) { now += milliseconds; }
    void Set(DWORD tick) { now = tick; }
    DWORD Now() const { return now; }

    // Every Sleep, in order.
    std::vector<DWORD> sleeps;
    // Added to the counter after each reading, to model work that takes time.
    DWORD advancePerReading = 0;
    // Called after each sleep, with the time it moved; lets a test act "meanwhile".
    std::function<void(DWORD)> onSleep;

  private:
    DWORD now;
};
