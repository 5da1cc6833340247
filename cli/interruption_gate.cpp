#include "cli/interruption_gate.h"

#include <string>

#include "cli/console_output.h"
#include "platform/system/interruption.h"

bool InterruptionGate::BeginWriting() {
    if (decision.BeginWriting()) {
        return true;
    }
    // The stop came first. The watcher ends the run once it has the hold; ending it here
    // instead, whichever gets the hold first, leaves no way on to a report of another
    // ending.
    const std::unique_lock hold = Hold();
    if (!finished) {
        endRun(decision.StopBeforeWriting());
    }
    return false;
}

void InterruptionGate::Deliver(int signalNumber) {
    const bool beforeWriting = decision.Stop(signalNumber);
    const std::unique_lock hold = Hold();
    if (finished) {
        return;
    }
    if (beforeWriting) {
        endRun(decision.StopBeforeWriting());
        return;
    }
    if (heldSignal == 0) {
        heldSignal = signalNumber;
        output.Line(std::string(SignalName(signalNumber)) +
                    " received: the update cannot be interrupted now. It ends once the "
                    "versions written have been read back and verified.");
    }
}
