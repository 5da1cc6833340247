#include "cli/interruption_gate.h"

#include <chrono>

#include "cli/console_output.h"

void InterruptionGate::SafePoint() {
    if (const int signalNumber = signals.Take(); signalNumber != 0) {
        Notice(signalNumber);
    }
}

void InterruptionGate::Wait(DWORD milliseconds) {
    if (!signals.Valid()) {
        // The signals keep their usual effect; there is nothing to watch for.
        SystemClock().Sleep(milliseconds);
        return;
    }
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        if (const int signalNumber = signals.Wait(wait); signalNumber != 0) {
            Notice(signalNumber);
            continue;
        }
        if (SteadyClock::now() >= deadline) {
            return;
        }
    }
}

void InterruptionGate::Notice(int signalNumber) {
    if (!holdingOff) {
        endRun(signalNumber);
        return;
    }
    if (heldSignal == 0) {
        heldSignal = signalNumber;
        output.Line(std::string(SignalName(signalNumber)) +
                    " received: the update cannot be interrupted now. It ends once the "
                    "versions written have been read back and verified.");
    }
}
