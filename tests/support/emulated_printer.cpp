#include "tests/support/emulated_printer.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

TestDeviceRoot::TestDeviceRoot() : scratch("lut-devices"), root(scratch.Path() / "devices") {
    fs::create_directory(root);
    // Sets mode 0700 outright, whatever the umask left.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    environment.Set("VELQPORT_DEVICE_DIR", root.string());
    environment.Set("VELQPORT_BACKEND", "virtual");
}

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A log of the emulator's own: the output file is appended to, so an emulator started again
// under a name that an earlier one used would otherwise find that one's lines in its log, and
// its wait for its devices would end on the earlier "attached" before it has attached its own.
fs::path OwnLog(const TestDeviceRoot& root, const std::string& name) {
    // Counts across the whole test process: a first emulator "soak" logs to soak.1.log, the next
    // one to soak.2.log.
    static std::atomic<unsigned> started{0};
    return root.Scratch() / (name + "." + std::to_string(++started) + ".log");
}

}  // namespace

std::string EmulatorPath() {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return (fs::path(bin != nullptr ? bin : ".") / "hlr7300-emulator").string();
}

fs::path ConsoleProgramPath() {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return fs::path(bin != nullptr ? bin : ".") / "hlr7300-lut-update-cli";
}

// The parameter name is moved from, so everything after it uses this->name. The member name must
// stay declared before log, whose initializer reads it.
EmulatorProcess::EmulatorProcess(const TestDeviceRoot& root, std::string name,
                                 std::vector<std::string> options)
    : root(root.Root()), name(std::move(name)), log(OwnLog(root, this->name)) {
    ChildOptions child;
    child.arguments = {EmulatorPath(), "--name", this->name};
    child.arguments.insert(child.arguments.end(), options.begin(), options.end());
    child.environment["VELQPORT_DEVICE_DIR"] = this->root.string();
    child.environment["VELQPORT_BACKEND"] = "virtual";
    child.outputFile = log.string();
    process = std::make_unique<ChildProcess>(child);
}

fs::path EmulatorProcess::DevicePath() const {
    return root / name;
}

// Counts the attach lines in the log, so two devices need two of them. An emulator that exits ends
// the wait early, and the last check turns that into false even if it had attached before.
bool EmulatorProcess::WaitAttached(int devices, std::chrono::milliseconds timeout) {
    const auto attached = [this] {
        // The emulator prints this once a directory is in place.
        return Occurrences(Output(), ": attached ");
    };
    return WaitUntil(timeout,
                     [&] {
                         return attached() >= static_cast<std::size_t>(devices) ||
                                process->HasExited();
                     }) &&
           !process->HasExited();
}

std::string EmulatorProcess::Output() const {
    return ReadWholeFile(log.string());
}

bool EmulatorProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitUntil(timeout, [&] { return Output().find(text) != std::string::npos; });
}

// SIGKILL cannot be caught, so the emulator gets no chance to tidy up. The wait then reaps it.
void EmulatorProcess::Kill() {
    process->Signal(SIGKILL);
    process->WaitForExit(kProcessPatience);
}

RawConnection::RawConnection(const fs::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // The terminating zero must fit as well, so a path as long as sun_path is already too long;
    // the connection then stays unconnected.
    if (path.size() >= sizeof(address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, which is why one send or recv carries one whole
    // message.
    fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd >= 0) {
        close(fd);
    }
}

bool RawConnection::Send(const std::vector<std::uint8_t>& message) {
    pollfd entry{fd, POLLOUT, 0};
    // poll ignores a negative descriptor, so on an unconnected object this waits out the five
    // seconds and returns false.
    if (poll(&entry, 1, 5000) != 1) {
        return false;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test program.
    return send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(message.size());
}

std::optional<std::vector<std::uint8_t>> RawConnection::Receive(std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(timeout.count())) != 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> message(1 << 16);
    const ssize_t length = recv(fd, message.data(), message.size(), MSG_DONTWAIT);
    // Zero means the peer closed, a negative length an error.
    if (length <= 0) {
        return std::nullopt;
    }
    message.resize(static_cast<std::size_t>(length));
    return message;
}

bool RawConnection::PeerClosed(std::chrono::milliseconds timeout) {
    // Only the hang-up is asked for, so unread messages neither end the wait nor get consumed;
    // POLLHUP is reported unasked.
    pollfd entry{fd, POLLRDHUP, 0};
    return poll(&entry, 1, static_cast<int>(timeout.count())) == 1 &&
           (entry.revents & (POLLHUP | POLLRDHUP)) != 0;
}
