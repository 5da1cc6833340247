// A guard that keeps a second copy of a program from running for the same user on the
// same desktop.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/system/file_descriptor.h"

// Where the locks of user live, taken from the user alone: the user's runtime directory
// runUserBase/<uid> when it exists and is theirs and private, else <cacheHome>/hlr7300-lut-update,
// created private when missing, where cacheHome is the user's cache directory. Empty, with the
// reason in problem, when neither can be used.
std::string ChooseLockDirectory(uid_t user, const std::string& runUserBase,
                                const std::string& cacheHome, std::string& problem);

// The directory that holds the users' runtime directories: /run/user, or the absolute path in
// HLR7300_RUN_USER_BASE, so that a test can run the programs on a desktop without their locks
// reaching the real one. What it names is checked like /run/user/<uid>: a directory that is
// not the user's own and private gives way to the cache.
std::string RunUserBase();

// A lock file that one process at a time holds: a second copy of a program for the same user
// and desktop finds it taken. The kernel releases it when the process ends, however it ends;
// a guard that goes away normally also removes the file.
class SingleInstanceGuard {
  public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    // lockDirectory: where the lock lives, a private directory of this user's; empty for the
    // user's own place (ChooseLockDirectory).
    explicit SingleInstanceGuard(const std::string& name, const std::string& lockDirectory = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Result result() const { return outcome; }
    // Why the guard could not be made, in words for the user, when the result is Failed.
    const std::string& failure() const { return problem; }
    // Where the lock lives, for tests and diagnostics.
    const std::string& lockPath() const { return path; }

    // The lock of this process's user and desktop for name, in lockDirectory or, when that is
    // empty, in the user's own place; empty, with the reason in problem, when there is no
    // place for it.
    static std::string LockPathFor(const std::string& name, std::string& problem,
                                   const std::string& lockDirectory = {});

  private:
    Result Acquire();
    // Whether the lock path still names the file that descriptor has open.
    bool StillLinked() const;
    void Release();

    // Before the path, which is worked out into it.
    std::string problem;
    std::string path;
    FileDescriptor descriptor;
    pid_t holder = -1;  // the process that took the lock
    Result outcome = Result::Failed;
};
