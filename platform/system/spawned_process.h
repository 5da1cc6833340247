// A program started as a child of this one, without a shell: its standard input on /dev/null,
// its standard output and error each into a pipe that this process reads without waiting.
// A child still running when its owner goes away is killed and reaped, so that none is left
// behind.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/system/file_descriptor.h"

class SpawnedProcess {
  public:
    SpawnedProcess() = default;
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    // Starts the program at that path (never looked up in PATH) with the arguments, the first
    // of them its name, in this process's environment and process group, with this thread's
    // signal mask. False, with the reason in Error(), when it could not be started.
    bool Start(const std::string& path, const std::vector<std::string>& arguments);
    const std::string& Error() const { return error; }

    // The read ends of its output and error, -1 once read to their end.
    int OutputDescriptor() const { return output.Get(); }
    int ErrorDescriptor() const { return errors.Get(); }
    // Appends what the pipes hold now, without waiting for more.
    void ReadAvailable(std::string& outputText, std::string& errorText);
    // Both pipes read to their end: the child has ended or is about to.
    bool OutputEnded() const { return !output.Valid() && !errors.Valid(); }

    bool Signal(int signalNumber) const;
    // Waits for the child to end; call once its output has ended. False when it was never
    // started or was reaped already.
    bool Reap();
    // After Reap: whether it exited (and with which status) or a signal ended it (which).
    bool Exited() const { return exited; }
    int ExitStatus() const { return exitStatus; }
    int EndingSignal() const { return endingSignal; }

  private:
    int pid = -1;
    bool reaped = false;
    bool exited = false;
    int exitStatus = 0;
    int endingSignal = 0;
    FileDescriptor output;
    FileDescriptor errors;
    std::string error;
};

// Waits at most timeoutMs (negative: without a bound) until one of the descriptors can be read
// or is at its end; descriptors below 0 are left out. False when the wait itself failed.
bool WaitForInput(std::span<const int> descriptors, int timeoutMs);

// The path of this program's own executable, as the kernel knows it.
inline constexpr const char* kOwnExecutable = "/proc/self/exe";
