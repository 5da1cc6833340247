/*
 * Runs a thread that polls two descriptors, the signal source and an eventfd that the destructor
 * writes to. Signals are passed to the callback from that loop, so a slow callback delays the next
 * signal and the join alike.
 */
#include "platform/system/signal_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/system/interruption.h"

SignalWatcher::SignalWatcher(InterruptionSignals& signalSource, Deliver deliver)
    : stopSignals(signalSource), deliver(std::move(deliver)) {
    if (!signalSource.Valid()) {
        // The signals keep their usual effect; there is nothing to watch.
        return;
    }
    stopRequest.Reset(eventfd(0, EFD_CLOEXEC));
    if (stopRequest.Valid()) {
        thread = std::thread([this] { Watch(); });
    }
}

SignalWatcher::~SignalWatcher() {
    if (thread.joinable()) {
        const std::uint64_t one = 1;
        // Nothing reads the counter back, so the eventfd stays readable and the stop cannot be
        // missed.
        while (write(stopRequest.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        thread.join();
    }
}

void SignalWatcher::Watch() {
    for (;;) {
        pollfd entries[2] = {{stopSignals.Fd(), POLLIN, 0}, {stopRequest.Get(), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The stop is looked at first: a signal arriving together with it is not delivered.
        if (entries[1].revents != 0 || (entries[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return;
        }
        if (entries[0].revents != 0) {
            if (const int signalNumber = stopSignals.Take(); signalNumber != 0) {
                deliver(signalNumber);
            }
        }
    }
}
