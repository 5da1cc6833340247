#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// The child's environment, "NAME=value" each: this process's own with the changes applied.
std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (changes.find(name) == changes.end()) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Opened here, not in the child; closed in this process once the child has its copies.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }

  private:
    int fd;
};

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options, const std::string& errorFile) {
    if (options.arguments.empty()) {
        return;
    }
    // Everything the child needs is made before fork: a threaded test program's child may
    // call only async-signal-safe functions (dup2, fchdir, execve, _exit) until it execs.
    // Nor any that a preload interposes: umockdev's wraps the calls that take a path (chdir
    // among them) in a lock, which another thread of the test (umockdev's own, serving the
    // emulated devices) may hold at the moment of the fork, and which the child then waits
    // for forever. So the working directory too is opened here, and the child enters it by
    // its descriptor.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    const std::vector<char*> argv = NullTerminated(arguments);
    const std::vector<char*> envp = NullTerminated(environment);
    const std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;
    const std::string input = options.inputFile.empty() ? "/dev/null" : options.inputFile;
    const Descriptor in(open(input.c_str(), O_RDONLY | O_CLOEXEC));
    const Descriptor out(open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const Descriptor error(
        errorFile.empty()
            ? dup(out.Get())
            : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const Descriptor directory(
        options.workingDirectory.empty()
            ? -1
            : open(options.workingDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (in.Get() < 0 || out.Get() < 0 || error.Get() < 0 ||
        (!options.workingDirectory.empty() && directory.Get() < 0)) {
        std::fprintf(stderr, "cannot open the files of %s: %s\n", argv[0], std::strerror(errno));
        return;
    }

    pid = fork();
    if (pid != 0) {
        return;
    }
    // The copies that dup2 makes stay open across execve, whatever the originals' flag; a
    // file that already has its place only loses the flag.
    const auto place = [](int fd, int target) {
        return fd == target ? fcntl(fd, F_SETFD, 0) : dup2(fd, target);
    };
    if (place(in.Get(), STDIN_FILENO) < 0 || place(out.Get(), STDOUT_FILENO) < 0 ||
        place(error.Get(), STDERR_FILENO) < 0 ||
        (directory.Get() >= 0 && fchdir(directory.Get()) != 0)) {
        _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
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
