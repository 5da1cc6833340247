// The millisecond clock and the blocking waits. One clock serves the whole process;
// tests put a ManualClock in its place so that no test sleeps through a wait.
#pragma once

#include "platform/system/types.h"

class Clock {
  public:
    virtual ~Clock() = default;
    // A 32-bit millisecond counter that starts again from 0 after its largest value.
    virtual DWORD TickCount() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};

// The real clock: CLOCK_MONOTONIC in milliseconds, truncated to 32 bits.
class SystemClock final : public Clock {
  public:
    DWORD TickCount() override;
    void Sleep(DWORD milliseconds) override;
};

// The clock in use; the system clock unless a ScopedClock has replaced it.
Clock& CurrentClock();

// Puts a clock in place for the lifetime of this object and restores the previous one.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous;
};

DWORD GetTickCount();
void Sleep(DWORD milliseconds);
