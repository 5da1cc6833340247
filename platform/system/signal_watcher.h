// Takes the stop signals as they come, on a thread of its own, and hands each to a callback
// there. Made after the signals have been redirected (InterruptionSignals), so that its
// thread inherits their blocked mask; stopped and joined when destroyed.
#pragma once

#include <functional>
#include <thread>

#include "platform/system/file_descriptor.h"

class InterruptionSignals;

class SignalWatcher {
  public:
    // deliver runs on the watcher's thread, once for each signal, with its number; the
    // destructor must not be called while deliver waits for something that the destroyer
    // holds.
    using Deliver = std::function<void(int signalNumber)>;

    SignalWatcher(InterruptionSignals& signalSource, Deliver deliver);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Whether a thread watches: false when the signals were not redirected (they then keep
    // their usual effect) or no thread could be started.
    bool Watching() const { return thread.joinable(); }

  private:
    void Watch();

    InterruptionSignals& stopSignals;
    Deliver deliver;
    // Readable once the watcher is to stop.
    FileDescriptor stopRequest;
    std::thread thread;
};
