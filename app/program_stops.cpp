#include "app/program_stops.h"

#include <cstdlib>
#include <utility>

ProgramStops::ProgramStops(InterruptionSignals& redirected)
    : watcher(redirected, [this](int signalNumber) { Deliver(signalNumber); }) {}

void ProgramStops::Route(Receiver next) {
    const std::lock_guard hold(mutex);
    receiver = std::move(next);
}

void ProgramStops::Deliver(int signalNumber) {
    // Held while the receiver runs, so that Route waits for it to be done.
    const std::lock_guard hold(mutex);
    if (receiver) {
        receiver(signalNumber);
        return;
    }
    // Nothing under way that a stop could leave half done: the program ends as the signal
    // would end it, wherever it stands (a box that waits for the user included).
    std::_Exit(128 + signalNumber);
}
