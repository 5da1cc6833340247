#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

ChildProcess::ChildProcess(const ChildOptions& options, const std::string& errorFile) {
    if (options.arguments.empty()) {
        return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;

    pid = fork();
    if (pid != 0) {
        return;
    }
    // In the child: only async-signal-safe work would be strictly right after fork in a
    // threaded parent; these calls are what test programs commonly do and keep it short.
    for (const auto& [name, value] : options.environment) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
        _exit(126);
    }
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = open("/dev/null", O_RDONLY);
    const int error =
        errorFile.empty() ? out : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out < 0 || in < 0 || error < 0) {
        _exit(126);
    }
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(error, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

bool ChildProcess::HasExited() {
    if (pid <= 0 || reaped) {
        return true;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
    }
    return reaped;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    return WaitUntil(timeout, [this] { return HasExited(); });
}

void ChildProcess::Signal(int signalNumber) {
    if (pid > 0 && !reaped) {
        kill(pid, signalNumber);
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
