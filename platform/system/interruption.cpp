#include "platform/system/interruption.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kStopSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

// The process's one redirection, for the waits that must end on a stop wherever they are:
// the signal descriptor (readable while a stop waits), the notice of a stop taken, and the
// first stop taken.
std::atomic<int> signalDescriptor{-1};
std::atomic<int> noticeDescriptor{-1};
std::atomic<int> firstTaken{0};

void NoteTaken(int signalNumber) {
    int none = 0;
    firstTaken.compare_exchange_strong(none, signalNumber);
    const int notice = noticeDescriptor.load();
    const std::uint64_t one = 1;
    if (notice >= 0) {
        while (write(notice, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
}

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineAfter(std::int64_t milliseconds) {
    return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

// What is left of a wait until deadline, for poll: whole milliseconds rounded up, so that a
// wait never ends a moment early; 0 once it has passed.
int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

InterruptionSignals::InterruptionSignals() {
    const sigset_t set = StopSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return;
    }
    descriptor.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!descriptor.Valid()) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    takenNotice.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    int none = -1;
    if (takenNotice.Valid() && signalDescriptor.compare_exchange_strong(none, descriptor.Get())) {
        noticeDescriptor.store(takenNotice.Get());
        registered = true;
    }
}

InterruptionSignals::~InterruptionSignals() {
    if (registered) {
        noticeDescriptor.store(-1);
        signalDescriptor.store(-1);
        firstTaken.store(0);
    }
}

int InterruptionSignals::Wait(DWORD milliseconds) {
    if (!descriptor.Valid()) {
        return 0;
    }
    const auto deadline = DeadlineAfter(milliseconds);
    for (;;) {
        signalfd_siginfo info{};
        const ssize_t got = read(descriptor.Get(), &info, sizeof(info));
        if (got == static_cast<ssize_t>(sizeof(info))) {
            const int signalNumber = static_cast<int>(info.ssi_signo);
            if (registered) {
                NoteTaken(signalNumber);
            }
            return signalNumber;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            return 0;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return 0;
        }
        pollfd entry{descriptor.Get(), POLLIN, 0};
        if (poll(&entry, 1, left) < 0 && errno != EINTR) {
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

int ArrivedStopSignal() {
    if (const int taken = firstTaken.load(); taken != 0) {
        return taken;
    }
    if (signalDescriptor.load() < 0) {
        return 0;
    }
    // Blocked, a stop that nobody has taken yet stays pending: looked at, not taken.
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) {
        return 0;
    }
    for (const int signalNumber : kStopSignals) {
        if (sigismember(&pending, signalNumber) == 1) {
            return signalNumber;
        }
    }
    return 0;
}

int StopSignalOnceKnown(int milliseconds) {
    const auto deadline = DeadlineAfter(milliseconds);
    for (;;) {
        if (const int signalNumber = ArrivedStopSignal(); signalNumber != 0) {
            return signalNumber;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return 0;
        }
        // The note of a stop taken, or a stop that comes meanwhile, wakes the wait.
        pollfd entries[2] = {{signalDescriptor.load(), POLLIN, 0},
                             {noticeDescriptor.load(), POLLIN, 0}};
        if (entries[0].fd < 0) {
            return 0;
        }
        if (poll(entries, 2, left) < 0 && errno != EINTR) {
            return 0;
        }
    }
}

StopAwareWait WaitForDescriptorOrStop(int descriptor, short events, int milliseconds) {
    const auto deadline = DeadlineAfter(milliseconds);
    for (;;) {
        if (ArrivedStopSignal() != 0) {
            return StopAwareWait::Stopped;
        }
        // A stop that comes meanwhile makes one of the last two readable: the signal
        // descriptor while it waits, the notice once a thread has taken it.
        pollfd entries[3] = {{descriptor, events, 0},
                             {signalDescriptor.load(), POLLIN, 0},
                             {noticeDescriptor.load(), POLLIN, 0}};
        const int left = MillisecondsLeft(deadline);
        const int ready = poll(entries, 3, left);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return StopAwareWait::TimedOut;
        }
        if (entries[1].revents != 0 || entries[2].revents != 0) {
            return StopAwareWait::Stopped;
        }
        if (entries[0].revents != 0) {
            return StopAwareWait::Ready;
        }
        if (ready == 0 || left == 0) {
            return StopAwareWait::TimedOut;
        }
    }
}
