#include "tests/support/emulated_printer.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

TestDeviceRoot::TestDeviceRoot() {
    std::string pattern = (fs::temp_directory_path() / "lut-devices-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        scratch = pattern;
        root = scratch / "devices";
        fs::create_directory(root);
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    }
    if (const char* old = std::getenv("VELQPORT_DEVICE_DIR")) {
        previous = old;
    }
    setenv("VELQPORT_DEVICE_DIR", root.c_str(), 1);
    if (const char* old = std::getenv("VELQPORT_BACKEND")) {
        previousBackend = old;
    }
    setenv("VELQPORT_BACKEND", "virtual", 1);
}

TestDeviceRoot::~TestDeviceRoot() {
    if (previous) {
        setenv("VELQPORT_DEVICE_DIR", previous->c_str(), 1);
    } else {
        unsetenv("VELQPORT_DEVICE_DIR");
    }
    if (previousBackend) {
        setenv("VELQPORT_BACKEND", previousBackend->c_str(), 1);
    } else {
        unsetenv("VELQPORT_BACKEND");
    }
    std::error_code ignored;
    if (!scratch.empty()) {
        fs::remove_all(scratch, ignored);
    }
}

std::string EmulatorPath() {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return (fs::path(bin != nullptr ? bin : ".") / "hlr7300-emulator").string();
}

EmulatorProcess::EmulatorProcess(const TestDeviceRoot& root, std::string name,
                                 std::vector<std::string> options)
    : root(root.Root()), name(std::move(name)), log(root.Scratch() / (this->name + ".log")) {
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

bool EmulatorProcess::WaitAttached(int devices, std::chrono::milliseconds timeout) {
    const auto attached = [this] {
        // The emulator prints this once a directory is in place.
        const std::string output = Output();
        int count = 0;
        for (auto at = output.find(": attached "); at != std::string::npos;
             at = output.find(": attached ", at + 1)) {
            ++count;
        }
        return count;
    };
    return WaitUntil(timeout, [&] { return attached() >= devices || process->HasExited(); }) &&
           !process->HasExited();
}

std::string EmulatorProcess::Output() const {
    return ReadWholeFile(log.string());
}

bool EmulatorProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitUntil(timeout, [&] { return Output().find(text) != std::string::npos; });
}

void EmulatorProcess::Kill() {
    process->Signal(SIGKILL);
    process->WaitForExit(std::chrono::seconds(5));
}

RawConnection::RawConnection(const fs::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof(address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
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
    if (poll(&entry, 1, 5000) != 1) {
        return false;
    }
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
    if (length <= 0) {
        return std::nullopt;
    }
    message.resize(static_cast<std::size_t>(length));
    return message;
}

bool RawConnection::PeerClosed(std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLRDHUP, 0};
    return poll(&entry, 1, static_cast<int>(timeout.count())) == 1 &&
           (entry.revents & (POLLHUP | POLLRDHUP)) != 0;
}

std::vector<std::uint8_t> VersionRequestFrame() {
    return {0x1B, 0x47, 0x44, 0x30, 0x01, 0x8D};
}

std::vector<std::uint8_t> StatusRequestFrame() {
    return {0x1B, 0x47, 0x44, 0x30, 0x04, 0x16, 0x17, 0x1A, 0x1E};
}

std::vector<std::uint8_t> EwuCommandFrame() {
    return {0x1B, 0x45, 0x57, 0x55};
}

std::vector<std::uint8_t> DataFrameWithName(std::uint8_t code, std::size_t length,
                                            const std::string& name) {
    std::vector<std::uint8_t> frame(512 + length, 0);
    const std::uint8_t header[] = {0x1B, 0x53, 0x54, 0x31, 0x01, code};
    std::memcpy(frame.data(), header, sizeof(header));
    // Some data in front of the name field, as a real segment has.
    for (std::size_t i = 0; i + 16 < length; ++i) {
        frame[512 + i] = static_cast<std::uint8_t>(i * 7);
    }
    if (length >= 16) {
        std::memcpy(frame.data() + 512 + length - 16, name.data(),
                    std::min<std::size_t>(name.size(), 8));
    }
    return frame;
}

std::string NameInVersionReply(const std::vector<std::uint8_t>& reply, std::size_t index) {
    std::string name;
    for (std::size_t i = 0; i < 8 && 4 + 8 * index + i < reply.size(); ++i) {
        const auto byte = reply[4 + 8 * index + i];
        if (byte == 0) {
            break;
        }
        name.push_back(static_cast<char>(byte));
    }
    return name;
}
