/*
 * Sends GetTickCount and Sleep through one process-wide clock pointer, which ScopedClock swaps and
 * restores. The pointer does not own its clock, so a replacement must outlive its scope.
 */
#include "platform/system/clock.h"

#include <cerrno>
#include <ctime>

namespace {

SystemClock systemClock;
Clock* currentClock = &systemClock;

}  // namespace

DWORD SystemClock::TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long milliseconds =
        static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
        static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    // Wraps after 2^32 milliseconds, about 49.7 days.
    return static_cast<DWORD>(milliseconds);
}

void SystemClock::Sleep(DWORD milliseconds) {
    // 1500 becomes 1 s and 500000000 ns. nanosleep writes back the time left, so a retry waits
    // only for the rest.
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal must not shorten a wait that the protocol relies on.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

Clock& CurrentClock() {
    return *currentClock;
}

ScopedClock::ScopedClock(Clock& clock) : previous(currentClock) {
    currentClock = &clock;
}

ScopedClock::~ScopedClock() {
    currentClock = previous;
}

DWORD GetTickCount() {
    return currentClock->TickCount();
}

void Sleep(DWORD milliseconds) {
    currentClock->Sleep(milliseconds);
}
