#include "cli/interruption_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

SignalWatcher::SignalWatcher(InterruptionSignals& signals, InterruptionGate& gate)
    : signals(signals), gate(gate) {
    if (!signals.Valid()) {
        // The signals keep their usual effect; there is nothing to watch.
        return;
    }
    stopDescriptor = eventfd(0, EFD_CLOEXEC);
    if (stopDescriptor >= 0) {
        thread = std::thread([this] { Watch(); });
    }
}

SignalWatcher::~SignalWatcher() {
    if (thread.joinable()) {
        const std::uint64_t one = 1;
        while (write(stopDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        thread.join();
    }
    if (stopDescriptor >= 0) {
        close(stopDescriptor);
    }
}

void SignalWatcher::Watch() {
    for (;;) {
        pollfd entries[2] = {{signals.Fd(), POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[1].revents != 0 || (entries[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return;
        }
        if (entries[0].revents != 0) {
            if (const int signalNumber = signals.Take(); signalNumber != 0) {
                gate.Deliver(signalNumber);
            }
        }
    }
}
