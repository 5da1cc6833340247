// A guard that keeps a second copy of a program from running for the same user on the
// same desktop. The kernel releases it when the process ends, however it ends.
#pragma once

#include <string>

class SingleInstanceGuard {
  public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    explicit SingleInstanceGuard(const std::string& name);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Result result() const { return outcome; }
    // Where the lock lives, for tests and diagnostics.
    const std::string& lockPath() const { return path; }

    static std::string LockPathFor(const std::string& name);

  private:
    std::string path;
    int descriptor = -1;
    Result outcome = Result::Failed;
};
