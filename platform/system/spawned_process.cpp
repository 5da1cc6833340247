/*
 * Starts a child with posix_spawn and collects its output through two pipes. The expected order is
 * Start, then WaitForInput and ReadAvailable in turn until both pipes have ended, then Reap, which
 * fills in how the child ended. The pid and the reaped flag together decide whether the child may
 * still be signalled, waited for or killed.
 */
#include "platform/system/spawned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// A pipe whose ends are closed on exec; the child's end is put in place by a dup2, which
// clears that for it alone.
bool MakePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
    // Only the read end is made non-blocking; the child's writes still wait when the pipe is full,
    // as programs expect.
    return fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) == 0;
}

// Reads what the descriptor holds now onto text; closes it at its end or on an error.
void Drain(FileDescriptor& descriptor, std::string& text) {
    char buffer[4096];
    while (descriptor.Valid()) {
        const ssize_t got = read(descriptor.Get(), buffer, sizeof(buffer));
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            // The pipe is empty but a writer still has it open, so the descriptor is kept for the
            // next call.
            return;
        } else {
            // A read of 0 means that every write end is closed; resetting the descriptor also ends
            // the loop.
            descriptor.Reset();
        }
    }
}

// The file actions and attributes of a spawn, released however it goes.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool actionsMade = false;
    bool attributesMade = false;
    ~SpawnSetup() {
        if (actionsMade) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (attributesMade) {
            posix_spawnattr_destroy(&attributes);
        }
    }
};

}  // namespace

SpawnedProcess::~SpawnedProcess() {
    // A reaped child's pid may already belong to another process, so it must not be killed.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool SpawnedProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
    if (pid > 0) {
        error = "a process is started already";
        return false;
    }
    // These close when Start returns. Were a write end left open here, the pipes would never reach
    // their end.
    FileDescriptor outputWrite;
    FileDescriptor errorWrite;
    if (!MakePipe(output, outputWrite) || !MakePipe(errors, errorWrite)) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    SpawnSetup setup;
    setup.actionsMade = posix_spawn_file_actions_init(&setup.actions) == 0;
    setup.attributesMade = posix_spawnattr_init(&setup.attributes) == 0;
    if (!setup.actionsMade || !setup.attributesMade ||
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
            0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.Get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, errorWrite.Get(), STDERR_FILENO) != 0) {
        error = "the start of the process could not be prepared";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers lead into the caller's strings, which outlive the call; posix_spawn does
        // not change them.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t started = -1;
    const int result = posix_spawn(&started, path.c_str(), &setup.actions, &setup.attributes,
                                   argv.data(), environ);
    // posix_spawn returns the error number itself, so the message is made from result and not from
    // errno.
    if (result != 0) {
        error = std::string("it could not be started: ") + std::strerror(result);
        output.Reset();
        errors.Reset();
        return false;
    }
    pid = started;
    return true;
}

void SpawnedProcess::ReadAvailable(std::string& outputText, std::string& errorText) {
    Drain(output, outputText);
    Drain(errors, errorText);
}

bool SpawnedProcess::Signal(int signalNumber) const {
    // The test of pid matters beyond a child that never started: kill with -1 would signal every
    // process it may reach.
    return pid > 0 && !reaped && kill(pid, signalNumber) == 0;
}

bool SpawnedProcess::Reap() {
    if (pid <= 0 || reaped) {
        return false;
    }
    int status = 0;
    pid_t result = -1;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // Set even when waitpid failed, so that neither Signal nor the destructor uses the pid again.
    reaped = true;
    if (result != pid) {
        return false;
    }
    exited = WIFEXITED(status);
    // A child that calls exit(3) gives exited true, status 3 and signal 0; one ended by SIGKILL
    // gives false, 0 and 9.
    exitStatus = exited ? WEXITSTATUS(status) : 0;
    endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

bool WaitForInput(std::span<const int> descriptors, int timeoutMs) {
    std::vector<pollfd> entries;
    for (const int descriptor : descriptors) {
        if (descriptor >= 0) {
            entries.push_back(pollfd{descriptor, POLLIN, 0});
        }
    }
    const int result = poll(entries.data(), entries.size(), timeoutMs);
    // An interrupted wait counts as success, so true does not promise that anything can be read.
    return result >= 0 || errno == EINTR;
}
