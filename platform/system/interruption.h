// The signals that ask a console program to stop (SIGINT, SIGTERM, SIGHUP), taken as data
// instead of in a handler. While an InterruptionSignals exists they are blocked and queue on
// a descriptor, which the program reads where stopping is safe; nothing runs asynchronously
// and no system call of the program is broken off by them. Construct it before any thread
// starts, so that every thread inherits the blocked mask.
//
// The signals stay blocked after it is gone: the program ends then, and a stop that comes
// while it ends is discarded with the process instead of killing it with a status that
// contradicts what it has reported.
#pragma once

#include "platform/system/file_descriptor.h"
#include "platform/system/types.h"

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
    // Readable for good once a signal has been taken from descriptor, so that a wait
    // elsewhere learns of a stop that another thread has taken.
    FileDescriptor takenNotice;
    bool registered = false;
};

// The conventional name of a signal number ("SIGINT").
const char* SignalName(int signalNumber);

// The first stop signal that has reached the process while the signals are redirected,
// whether a thread has taken it or it still waits to be; 0 when none has (or they are not
// redirected). Never waits, and takes nothing from the watcher of the signals.
int ArrivedStopSignal();

// The stop signal that a wait found, once it is known: a thread that takes a stop clears it
// from the pending signals a moment before it notes which one it took, so right after a wait
// ended by a stop ArrivedStopSignal may see neither. Waits at most milliseconds for the
// note; 0 when no stop comes by then.
int StopSignalOnceKnown(int milliseconds);

// What a wait for a descriptor came to.
enum class StopAwareWait { Ready, TimedOut, Stopped };

// Waits at most milliseconds for descriptor to have one of the poll events, or for a stop
// signal to reach the process, whichever is first; Stopped at once when one has come already.
// For a wait on somebody else (the reader of the output) that a stop must end at once.
StopAwareWait WaitForDescriptorOrStop(int descriptor, short events, int milliseconds);
