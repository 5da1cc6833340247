#include "cli/interruption_gate.h"

#include <string>

#include "cli/console_output.h"
#include "platform/interruption.h"

void InterruptionGate::Deliver(int signalNumber) {
    const std::unique_lock hold = Hold();
    if (finished) {
        return;
    }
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
