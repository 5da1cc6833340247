#include "ui/press_stops.h"

#include <cstdlib>
#include <string>

#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "ui/press_history.h"

namespace {

// How long the last lines may keep a stopped program waiting for a reader of standard error
// that is behind: a logout does not wait on a terminal.
constexpr int kLastOutputWaitMs = 250;

}  // namespace

bool PressStops::Take(int signalNumber) {
    if (decision.Stop(signalNumber)) {
        End(signalNumber, " received while the printer is not being written: the program ends.");
    }
    return false;
}

bool PressStops::BeginWriting() {
    if (decision.BeginWriting()) {
        return true;
    }
    // The stop came first and ends the program from its own thread; whichever of the two
    // gets there first ends it, with the same line in the history.
    End(decision.StopBeforeWriting(), nullptr);
}

void PressStops::EndIfHeld() {
    const int held = decision.HeldStop();
    if (held == 0 || history.AwaitingEnding()) {
        return;
    }
    End(held, " received during the update: the program ends now that the update has ended.");
}

void PressStops::End(int signalNumber, const char* circumstance) {
    const int status = history.CloseForStop(signalNumber);
    if (circumstance != nullptr) {
        WriteErrorLine(std::string(kDesktopProgramName) + ": " + SignalName(signalNumber) +
                       circumstance);
    }
    StandardErrorWriter().Finish(kLastOutputWaitMs);
    // At once, from wherever the press stands: a box that waits for the user is not waited
    // for, and the connection to the printer closes with the process.
    std::_Exit(status);
}
