// A guard that keeps a second copy of a program from running for the same user on the
// same desktop. The kernel releases it when the process ends, however it ends.
#pragma once

#include <sys/types.h>

#include <string>

// The desktop that these display names (WAYLAND_DISPLAY, DISPLAY) reach, spelled one way for
// all the spellings of it: a screen number and the host name "unix" do not make another
// desktop, so ":0", ":0.0" and "unix:0" are all ":0". "none" without a display.
std::string DesktopOf(const std::string& wayland, const std::string& display);

// Where the locks of user live, taken from the user alone: the user's runtime directory
// runUserBase/<uid> when it exists and is theirs and private, else
// <home>/.cache/hlr7300-lut-update, created private when missing. Empty, with the reason in
// problem, when neither can be used.
std::string ChooseLockDirectory(uid_t user, const std::string& runUserBase, const std::string& home,
                                std::string& problem);

class SingleInstanceGuard {
  public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    explicit SingleInstanceGuard(const std::string& name);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Result result() const { return outcome; }
    // Why the guard could not be made, in words for the user, when the result is Failed.
    const std::string& failure() const { return problem; }
    // Where the lock lives, for tests and diagnostics.
    const std::string& lockPath() const { return path; }

    // The lock of this process's user and desktop for name; empty, with the reason in
    // problem, when there is no place for it.
    static std::string LockPathFor(const std::string& name, std::string& problem);

  private:
    // Before the path, which is worked out into it.
    std::string problem;
    std::string path;
    int descriptor = -1;
    Result outcome = Result::Failed;
};
