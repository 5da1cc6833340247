// When a request to stop may end the run. Before anything has been written to the printer
// a signal ends the run at the next safe point: every wait, and every call of the update
// into the console. Once writing has begun a signal is only noted, and the run goes on to
// its own end: a printer left half written would need the update again before it prints
// properly.
#pragma once

#include <functional>

#include "platform/clock.h"
#include "platform/interruption.h"
#include "platform/types.h"

class ConsoleOutput;

class InterruptionGate {
  public:
    // endRun ends the process; it is handed the signal's number and does not return.
    using EndRun = std::function<void(int signalNumber)>;

    InterruptionGate(InterruptionSignals& signals, ConsoleOutput& output, EndRun endRun)
        : signals(signals), output(output), endRun(std::move(endRun)) {}

    // Takes a signal that has come: before writing, the run ends here.
    void SafePoint();
    // A wait of that length that a signal cuts short before writing; afterwards the wait
    // runs its whole length.
    void Wait(DWORD milliseconds);
    // From now on the printer is being written.
    void HoldOff() { holdingOff = true; }
    // The printer written is done with (the next one of several is not written yet); a
    // signal held off meanwhile stays noted.
    void EndHoldOff() { holdingOff = false; }
    bool HoldingOff() const { return holdingOff; }
    // The first signal that came while holding off, 0 when none.
    int HeldSignal() const { return heldSignal; }

  private:
    void Notice(int signalNumber);

    InterruptionSignals& signals;
    ConsoleOutput& output;
    EndRun endRun;
    bool holdingOff = false;
    int heldSignal = 0;
};

// The real clock, whose waits are those of the gate.
class InterruptibleClock final : public Clock {
  public:
    explicit InterruptibleClock(InterruptionGate& gate) : gate(gate) {}

    DWORD TickCount() override { return system.TickCount(); }
    void Sleep(DWORD milliseconds) override { gate.Wait(milliseconds); }

  private:
    InterruptionGate& gate;
    SystemClock system;
};
