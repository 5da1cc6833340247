/*
 * Blocks the stop signals and reads them one at a time from a signalfd, up to a deadline. The
 * constructor, destructor and Wait depend on one another through the descriptor and the masked
 * flag, which records whether the block has to be undone.
 */
#include "platform/interruption.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

InterruptionSignals::InterruptionSignals() {
    const sigset_t set = StopSignals();
    // Blocking comes first: a signal that arrives before the descriptor exists then stays pending
    // instead of taking its usual effect.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return;
    }
    masked = true;
    descriptor.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    // With no descriptor to read them from, blocked signals would go unnoticed, so the mask is
    // lifted again.
    if (!descriptor.Valid()) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        masked = false;
    }
}

InterruptionSignals::~InterruptionSignals() {
    descriptor.Reset();
    if (masked) {
        const sigset_t set = StopSignals();
        // A signal still pending here is delivered once it is unblocked.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

int InterruptionSignals::Wait(DWORD milliseconds) {
    if (!descriptor.Valid()) {
        return 0;
    }
    using SteadyClock = std::chrono::steady_clock;
    // A fixed deadline keeps interrupted polls from lengthening the wait.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        signalfd_siginfo info{};
        // Reading before looking at the clock lets Wait(0) still take a signal that is already
        // queued.
        const ssize_t got = read(descriptor.Get(), &info, sizeof(info));
        if (got == static_cast<ssize_t>(sizeof(info))) {
            return static_cast<int>(info.ssi_signo);
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            return 0;
        }
        // Rounded up, so that a remaining 0.4 ms polls for 1 ms instead of ending the wait early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd entry{descriptor.Get(), POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return 0;
        }
    }
}

const char* SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal";
    }
}
