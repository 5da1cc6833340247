/*
 * Tests the condition before the deadline, so a zero timeout still checks once; the steady clock
 * ignores changes of system time.
 */
#pragma once

#include <thread>

template <typename Condition>
bool WaitUntil(std::chrono::milliseconds timeout, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
