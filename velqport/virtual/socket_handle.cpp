#include "velqport/virtual/socket_handle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

#include "velqport/virtual/socket_address.h"
#include "velqport/virtual/unique_fd.h"

namespace velqport {

namespace {

// How often a connection that the printer has not yet taken into its backlog is tried again.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

struct SocketHandle final : PlatformHandle {
    UniqueFd socket;
    Channel channel = Channel::Control;
    DeviceHold hold;
};

SocketHandle& Self(PlatformHandle* handle) {
    return static_cast<SocketHandle&>(*handle);
}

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

int WriteMessage(PlatformHandle* handle, const void* buffer, std::uint32_t count,
                 std::uint32_t* transferred) {
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    const SocketHandle& self = Self(handle);
    if (self.channel != Channel::ToPrinter) {
        return 0;
    }
    // An empty message would read as end of file at the printer: nothing to carry.
    if (count == 0) {
        return 1;
    }
    const auto deadline = Clock::now() + kTransferLimit;
    for (;;) {
        const ssize_t sent = send(self.socket.Get(), buffer, count, MSG_NOSIGNAL);
        if (sent >= 0) {
            *transferred = static_cast<std::uint32_t>(sent);
            return 1;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            !WaitFor(self.socket.Get(), POLLOUT, deadline)) {
            return 0;
        }
    }
}

int ReadMessage(PlatformHandle* handle, void* buffer, std::uint32_t count,
                std::uint32_t* transferred) {
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    const SocketHandle& self = Self(handle);
    if (self.channel != Channel::FromPrinter) {
        return 0;
    }
    const auto deadline = Clock::now() + kTransferLimit;
    for (;;) {
        // With MSG_TRUNC the result is the message's whole length, so an overflow shows; the
        // part that did not fit is gone either way.
        const ssize_t length = recv(self.socket.Get(), buffer, count, MSG_TRUNC);
        if (length > 0) {
            if (static_cast<std::size_t>(length) > count) {
                return 0;
            }
            *transferred = static_cast<std::uint32_t>(length);
            return 1;
        }
        // End of file (or an empty message): no message came.
        if (length == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            !WaitFor(self.socket.Get(), POLLIN, deadline)) {
            return 0;
        }
    }
}

void CloseConnection(PlatformHandle* handle) {
    delete &Self(handle);
}

const PlatformHandleOps kSocketOps = {WriteMessage, ReadMessage, CloseConnection};

enum class Connection { Made, Refused, Waiting };

Connection TryConnect(int socket, const sockaddr_un& address) {
    for (;;) {
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return Connection::Made;
        }
        if (errno == EINTR) {
            continue;
        }
        // A listener whose backlog is full: the non-blocking connect neither waits nor fails.
        return errno == EAGAIN ? Connection::Waiting : Connection::Refused;
    }
}

// Connects the non-blocking socket by the deadline: a printer whose backlog stays full is
// given up on in time.
bool ConnectBy(int socket, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        const Connection result = TryConnect(socket, address);
        if (result != Connection::Waiting) {
            return result == Connection::Made;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto pause = std::min<Clock::duration>(left, kConnectRetry);
        const auto microseconds = std::chrono::ceil<std::chrono::microseconds>(pause).count();
        const timespec wait{0, static_cast<long>(microseconds * 1000)};
        nanosleep(&wait, nullptr);
    }
}

UniqueFd NonBlockingSocket() {
    return UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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

HANDLE ConnectChannel(int deviceDirectory, Channel channel, DeviceHold hold,
                      Clock::time_point deadline) {
    sockaddr_un address;
    if (!hold.Held() || !AddressInDirectory(deviceDirectory, SocketName(channel), address)) {
        return INVALID_HANDLE_VALUE;
    }
    UniqueFd socket = NonBlockingSocket();
    if (!socket.Valid() || !ConnectBy(socket.Get(), address, deadline)) {
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<SocketHandle> handle(new (std::nothrow) SocketHandle);
    if (!handle) {
        return INVALID_HANDLE_VALUE;
    }
    handle->ops = &kSocketOps;
    handle->socket = std::move(socket);
    handle->channel = channel;
    handle->hold = std::move(hold);
    // From here on the caller owns it; its close operation deletes it.
    return static_cast<PlatformHandle*>(handle.release());
}

bool IsListening(int deviceDirectory) {
    sockaddr_un address;
    if (!AddressInDirectory(deviceDirectory, SocketName(Channel::Control), address)) {
        return false;
    }
    const UniqueFd socket = NonBlockingSocket();
    // Connecting and closing at once: the printer sees end of file on its control channel,
    // which carries nothing.
    return socket.Valid() && TryConnect(socket.Get(), address) != Connection::Refused;
}

}  // namespace velqport
