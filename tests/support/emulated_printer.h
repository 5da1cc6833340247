// Emulated printers for tests: a private device root of the test's own, and printer
// emulators started in it as child processes, always killed and reaped at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;

// A fresh directory with a private device root in it ("devices"), removed with everything in
// it at the end. While it exists VELQPORT_DEVICE_DIR names the root, for the library in this
// process and for the emulators it starts, and VELQPORT_BACKEND selects the virtual devices
// alone, so that no USB printer of the machine is ever counted.
class TestDeviceRoot {
  public:
    TestDeviceRoot();
    TestDeviceRoot(const TestDeviceRoot&) = delete;
    TestDeviceRoot& operator=(const TestDeviceRoot&) = delete;

    const fs::path& Root() const { return root; }
    // Beside the root, for emulator logs and the like.
    const fs::path& Scratch() const { return scratch.Path(); }

  private:
    TemporaryDirectory scratch;
    fs::path root;
    ScopedEnvironment environment;
};

// One emulator process serving devices under the root.
class EmulatorProcess {
  public:
    // name: its device directory (with --devices N: name-00, name-01, ...).
    EmulatorProcess(const TestDeviceRoot& root, std::string name,
                    std::vector<std::string> options = {});

    // Waits (at most the timeout) until that many device directories are in place; false if
    // the emulator ended or the time ran out.
    bool WaitAttached(int devices = 1, std::chrono::milliseconds timeout = kProcessPatience);
    fs::path DevicePath() const;

    // Everything it printed so far.
    std::string Output() const;
    // Waits (at most the timeout) until its output holds text.
    bool WaitForOutput(const std::string& text,
                       std::chrono::milliseconds timeout = kProcessPatience);

    ChildProcess& Process() { return *process; }
    // Kills it at once and reaps it, as a printer that is pulled out.
    void Kill();

  private:
    fs::path root;
    std::string name;
    fs::path log;
    std::unique_ptr<ChildProcess> process;
};

// The names in a directory, sorted.
std::vector<std::string> Entries(const fs::path& directory);

// The emulator program of this build.
std::string EmulatorPath();

// The console program of this build.
fs::path ConsoleProgramPath();

// A host's raw connection to one socket of a device: one message per call, every wait
// bounded.
class RawConnection {
  public:
    explicit RawConnection(const fs::path& socket);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return fd >= 0; }
    bool Send(const std::vector<std::uint8_t>& message);
    // The next message, or nothing when none came within the timeout or the peer closed.
    std::optional<std::vector<std::uint8_t>> Receive(
        std::chrono::milliseconds timeout = kProcessPatience);
    // Whether the peer has closed this connection (waits at most the timeout for it).
    bool PeerClosed(std::chrono::milliseconds timeout = kProcessPatience);

  private:
    int fd = -1;
};
