// A lock file that one process holds for as long as it lives, so that another process can
// tell, without waiting and without asking anything else, whether the holder is still there:
// the kernel lets go of the lock when the holder ends, however it ends, and a process ID that
// has been reused or a reader on another boot changes nothing. The files live in a directory
// of the user's alone (private_directory.h) and go away with their holder, or, when it ended
// without taking them away, with the first process that finds them free.
#pragma once

#include <string>

#include "platform/system/file_descriptor.h"

// A name that may be used for a lock file: letters, digits, '-' and '_' only, so that a name
// read from a file can never reach outside the directory.
bool IsProcessLockName(const std::string& name);

class ProcessLock {
  public:
    ProcessLock() = default;
    ~ProcessLock() { Release(); }
    ProcessLock(ProcessLock&& other) noexcept = default;
    ProcessLock& operator=(ProcessLock&& other) noexcept;
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Makes directory (mode 0700) when missing and holds <directory>/<name>.lock until Release.
    // False, with the reason in error, when it cannot be had.
    bool Take(const std::string& directory, const std::string& name, std::string& error);
    // Takes the file away and lets go of the lock.
    void Release();
    bool Held() const { return file.Valid(); }

  private:
    std::string path;
    FileDescriptor file;
};

enum class ProcessLockState {
    // Its holder is still there.
    Held,
    // There is no such lock file, or its holder has gone.
    Free,
    // It could not be looked at.
    Unknown,
};

// The state of <directory>/<name>.lock, tried without waiting. A free lock file is taken away
// when removeWhenFree says so.
ProcessLockState ProbeProcessLock(const std::string& directory, const std::string& name,
                                  bool removeWhenFree);

// Takes away every lock file in directory whose holder has gone.
void RemoveFreeProcessLocks(const std::string& directory);
