#include "velqport/virtual/socket_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/system/file_descriptor.h"
#include "velqport/channel_handle.h"
#include "velqport/transfer_limit.h"
#include "velqport/virtual/socket_address.h"

namespace velqport {

namespace {

// How often a connection that the printer has not yet taken into its backlog is tried again.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

// Waits for the events on the socket until the deadline. True when something is ready
// (the operation that follows then tells what); false when the time ran out.
bool WaitFor(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        // Rounded up, so that the last wait does not end just short of the deadline.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(milliseconds));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

class SocketTransport final : public Transport {
  public:
    SocketTransport(FileDescriptor socket, DeviceHold hold)
        : socket(std::move(socket)), hold(std::move(hold)) {}

    bool Send(const void* buffer, std::uint32_t count, std::uint32_t& transferred) override {
        const auto deadline = Clock::now() + kTransferLimit;
        for (;;) {
            const ssize_t sent = send(socket.Get(), buffer, count, MSG_NOSIGNAL);
            if (sent >= 0) {
                transferred = static_cast<std::uint32_t>(sent);
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                !WaitFor(socket.Get(), POLLOUT, deadline)) {
                return false;
            }
        }
    }

    bool Receive(void* buffer, std::uint32_t count, std::uint32_t& transferred) override {
        const auto deadline = Clock::now() + kTransferLimit;
        for (;;) {
            // With MSG_TRUNC the result is the message's whole length, so an overflow shows;
            // the part that did not fit is gone either way.
            const ssize_t length = recv(socket.Get(), buffer, count, MSG_TRUNC);
            if (length > 0) {
                if (static_cast<std::size_t>(length) > count) {
                    return false;
                }
                transferred = static_cast<std::uint32_t>(length);
                return true;
            }
            // End of file (or an empty message): no message came.
            if (length == 0) {
                return false;
            }
            if (errno == EINTR) {
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                !WaitFor(socket.Get(), POLLIN, deadline)) {
                return false;
            }
        }
    }

  private:
    FileDescriptor socket;
    DeviceHold hold;
};

enum class Connection { Made, Refused, Waiting };

// The outcome of one connection attempt; error receives errno of a refusal.
Connection TryConnect(int socket, const sockaddr_un& address, int& error) {
    for (;;) {
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return Connection::Made;
        }
        if (errno == EINTR) {
            continue;
        }
        error = errno;
        // A listener whose backlog is full: the non-blocking connect neither waits nor fails.
        return errno == EAGAIN ? Connection::Waiting : Connection::Refused;
    }
}

// Connects the non-blocking socket by the deadline: a printer whose backlog stays full is
// given up on in time.
Connection ConnectBy(int socket, const sockaddr_un& address, Clock::time_point deadline,
                     int& error) {
    for (;;) {
        const Connection result = TryConnect(socket, address, error);
        if (result != Connection::Waiting) {
            return result;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return Connection::Waiting;
        }
        const auto pause = std::min<Clock::duration>(left, kConnectRetry);
        const auto microseconds = std::chrono::ceil<std::chrono::microseconds>(pause).count();
        const timespec wait{0, static_cast<long>(microseconds * 1000)};
        nanosleep(&wait, nullptr);
    }
}

FileDescriptor NonBlockingSocket() {
    return FileDescriptor(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

Failure ConnectionFailure(const DeviceLabel& device, Channel channel, Connection result,
                          int error) {
    const std::string where = device.identifier + " (" + SocketName(channel) + ")";
    if (result == Connection::Waiting) {
        return Failed(VELQPORT_REASON_OTHER, where + " did not accept a connection within " +
                                                 std::to_string(kTransferLimit.count()) + " ms");
    }
    if (error == EACCES || error == EPERM) {
        return Failed(VELQPORT_REASON_ACCESS_DENIED, "permission denied on " + device.path + "/" +
                                                         SocketName(channel) + " (" +
                                                         device.identifier + ")");
    }
    if (error == ECONNREFUSED || error == ENOENT) {
        return Failed(VELQPORT_REASON_UNPLUGGED, where + " stopped answering while being opened");
    }
    return Failed(VELQPORT_REASON_OTHER,
                  "cannot connect to " + where + ": " + std::strerror(error));
}

}  // namespace

const char* SocketName(Channel channel) {
    switch (channel) {
        case Channel::Control:
            return "control";
        case Channel::ToPrinter:
            return "PIPE00";
        case Channel::FromPrinter:
            return "PIPE01";
    }
    return "";
}

HANDLE ConnectChannel(int deviceDirectory, const DeviceLabel& device, Channel channel,
                      DeviceHold hold, Clock::time_point deadline, Failure& failure) {
    if (!hold.Held()) {
        failure = Failed(VELQPORT_REASON_IN_USE, device.identifier + " is held by another process");
        return INVALID_HANDLE_VALUE;
    }
    sockaddr_un address;
    if (!AddressInDirectory(deviceDirectory, SocketName(channel), address)) {
        failure = Failed(VELQPORT_REASON_OTHER,
                         "the socket address of " + device.identifier + " does not fit");
        return INVALID_HANDLE_VALUE;
    }
    FileDescriptor socket = NonBlockingSocket();
    if (!socket.Valid()) {
        failure = Failed(VELQPORT_REASON_OTHER,
                         std::string("cannot make a socket: ") + std::strerror(errno));
        return INVALID_HANDLE_VALUE;
    }
    int error = 0;
    const Connection result = ConnectBy(socket.Get(), address, deadline, error);
    if (result != Connection::Made) {
        failure = ConnectionFailure(device, channel, result, error);
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<Transport> transport(new (std::nothrow)
                                             SocketTransport(std::move(socket), std::move(hold)));
    return MakeChannelHandle(channel, std::move(transport), failure);
}

bool IsListening(int deviceDirectory) {
    sockaddr_un address;
    if (!AddressInDirectory(deviceDirectory, SocketName(Channel::Control), address)) {
        return false;
    }
    const FileDescriptor socket = NonBlockingSocket();
    int error = 0;
    // Connecting and closing at once: the printer sees end of file on its control channel,
    // which carries nothing. A socket this user may not reach is still an attached device, one
    // that cannot be opened.
    return socket.Valid() && (TryConnect(socket.Get(), address, error) != Connection::Refused ||
                              error == EACCES || error == EPERM);
}

}  // namespace velqport
