// The stop signals (SIGINT, SIGTERM, SIGHUP) of the window program, watched from the moment
// they are blocked to the end of the process: whatever the program waits for (a start-up box,
// a press, the last output), a stop reaches it. Until a receiver takes them a stop ends the
// program at once with 128 plus the signal's number; while the main window runs, the window
// decides what a stop does to its press.
#pragma once

#include <functional>
#include <mutex>

#include "platform/system/signal_watcher.h"

class InterruptionSignals;

class ProgramStops {
  public:
    // Runs on the watcher's thread, once for each stop.
    using Receiver = std::function<void(int signalNumber)>;

    // Watches at once; the signals must have been redirected before any thread started.
    explicit ProgramStops(InterruptionSignals& redirected);
    ~ProgramStops() = default;
    ProgramStops(const ProgramStops&) = delete;
    ProgramStops& operator=(const ProgramStops&) = delete;

    // The receiver of the stops from now on; none gives them back their ending at once. Once
    // this returns, the earlier receiver is not running and is not called again, so that
    // what it refers to may go.
    void Route(Receiver next);

    bool Watching() const { return watcher.Watching(); }

  private:
    void Deliver(int signalNumber);

    std::mutex mutex;
    Receiver receiver;
    // Last: stopped and joined first, while the receiver still exists.
    SignalWatcher watcher;
};
