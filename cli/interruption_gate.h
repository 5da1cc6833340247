// When a request to stop may end the run. Before anything has been written to the printer
// a signal ends the run at once, wherever the update stands: in a wait, in a read that waits
// for a silent printer, in the console's own output. Once writing has begun a signal is only
// noted, and the run goes on to its own end: a printer left half written would need the
// update again before it prints properly. Which of the two a signal finds is decided in one
// atomic step with the start of writing (update/writing_decision.h), never under the hold.
#pragma once

#include <functional>
#include <mutex>

#include "update/writing_decision.h"

class ConsoleOutput;

class InterruptionGate {
  public:
    // endRun ends the process; it is handed the signal's number, runs under the hold, and
    // does not return.
    using EndRun = std::function<void(int signalNumber)>;

    InterruptionGate(ConsoleOutput& output, EndRun endRun)
        : output(output), endRun(std::move(endRun)) {}

    // While the result is held the run's state and output are in use: the console's own
    // code holds it whenever it runs, and lets go of it only while the update works. A signal
    // that comes meanwhile is taken once it is let go of.
    [[nodiscard]] std::unique_lock<std::mutex> Hold() { return std::unique_lock(mutex); }

    // Without the hold, on the update's thread, just before its first data frame: true when
    // the printer may be written, and signals are held off from now on; when a signal came
    // first the run ends here (endRun), or has been ended already by the watcher.
    bool BeginWriting();
    // Writing has begun: signals are only noted until the process ends.
    bool HoldingOff() const { return decision.Writing(); }
    // Under the hold: the run has its own outcome, which a later signal no longer changes.
    void Finish() { finished = true; }
    // The first signal that came while holding off, 0 when none.
    int HeldSignal() const { return heldSignal; }

    // A signal that has come (takes the hold itself, once it is decided which it is): before
    // writing the run ends here; afterwards the first one is noted in one line and the run
    // goes on.
    void Deliver(int signalNumber);

  private:
    std::mutex mutex;
    ConsoleOutput& output;
    EndRun endRun;
    WritingDecision decision;
    bool finished = false;
    int heldSignal = 0;
};
