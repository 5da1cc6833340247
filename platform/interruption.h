// The signals that ask a console program to stop (SIGINT, SIGTERM, SIGHUP), taken as data
// instead of in a handler. While an InterruptionSignals exists they are blocked and queue on
// a descriptor, which the program reads where stopping is safe; nothing runs asynchronously
// and no system call of the program is broken off by them. Construct it before any thread
// starts, so that every thread inherits the blocked mask.
#pragma once

#include "platform/file_descriptor.h"
#include "platform/types.h"

class InterruptionSignals {
  public:
    InterruptionSignals();
    ~InterruptionSignals();
    InterruptionSignals(const InterruptionSignals&) = delete;
    InterruptionSignals& operator=(const InterruptionSignals&) = delete;

    // False when the signals could not be redirected; they then act as they did before.
    bool Valid() const { return descriptor.Valid(); }
    // Waits at most that long for one of the signals; its number, or 0 when none came.
    int Wait(DWORD milliseconds);
    // The signal waiting now, 0 when none; never waits.
    int Take() { return Wait(0); }
    // Readable while a signal is waiting, for a program that waits on other descriptors too.
    int Fd() const { return descriptor.Get(); }

  private:
    FileDescriptor descriptor;
    bool masked = false;
};

// The conventional name of a signal number ("SIGINT").
const char* SignalName(int signalNumber);
