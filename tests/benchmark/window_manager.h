// A window manager for a timing program's run, as a desktop has one: under Xvfb alone no
// window is framed, placed or activated by another program, and a window's showing costs less
// than on a user's desktop.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

// The program of that name as the shell finds it: a name with a slash as it stands, else the
// first of PATH's directories that holds it.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (name.find('/') != std::string::npos || path == nullptr) {
        return name;
    }
    std::istringstream directories(path);
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return name;
}

// The window manager of the run (none for an empty name), started on the display and given a
// second to take it before the first window comes; ended with the run.
class WindowManager {
  public:
    explicit WindowManager(const std::string& program) {
        if (program.empty()) {
            return;
        }
        ChildOptions options;
        options.arguments = {FindProgram(program)};
        process = std::make_unique<ChildProcess>(options);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        running = process->Started() && !process->HasExited();
    }
    ~WindowManager() {
        if (process != nullptr && !process->HasExited()) {
            process->Signal(SIGTERM);
            process->WaitForExit(std::chrono::seconds(5));
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Failed() const { return process != nullptr && !running; }

  private:
    std::unique_ptr<ChildProcess> process;
    bool running = false;
};
