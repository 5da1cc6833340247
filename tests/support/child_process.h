// A program started by a test, killed and reaped when the test lets go of it, so that no
// test leaves a process behind or waits on one without a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How long a test waits for a process before it calls it hung: many times what anything a
// test starts needs on a slow, loaded machine under the sanitizers. A passing test never waits
// it out; it only keeps a failing one from hanging the suite.
constexpr std::chrono::milliseconds kProcessPatience = std::chrono::seconds(60);

struct ChildOptions {
    std::vector<std::string> arguments;  // arguments[0] is the program's path
    // Variables to set; a variable mapped to nullopt is removed from the environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::string workingDirectory;  // empty: the test's own
    std::string outputFile;        // stdout and stderr together; empty: /dev/null
    std::string inputFile;         // stdin; empty: /dev/null
};

class ChildProcess {
  public:
    // errorFile: standard error apart from the output file; empty: with it.
    explicit ChildProcess(const ChildOptions& options, const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }
    pid_t Pid() const { return pid; }
    // Whether it has ended by now (reaping it if so).
    bool HasExited();
    // Waits at most the timeout for it to end; true when it did.
    bool WaitForExit(std::chrono::milliseconds timeout);
    void Signal(int signalNumber);
    // The wait status once it has ended.
    int Status() const { return status; }

  private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

// Waits at most the timeout, checking every few milliseconds, for the condition to hold.
template <typename Condition>
bool WaitUntil(std::chrono::milliseconds timeout, Condition condition);

std::string ReadWholeFile(const std::string& path);

// How many times part stands in text.
std::size_t Occurrences(const std::string& text, const std::string& part);

#include "tests/support/child_process_inl.h"
