#include "velqport/socket_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

#include "velqport/socket_address.h"
#include "velqport/unique_fd.h"

namespace velqport {

namespace {

using Clock = std::chrono::steady_clock;

// The longest that one transfer, or one connection attempt, may take.
constexpr auto kTransferLimit = std::chrono::seconds(5);

struct SocketHandle final : PlatformHandle {
    UniqueFd socket;
    Channel channel = Channel::Control;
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

// Connects within the transfer limit: a printer whose backlog is full refuses in time.
bool ConnectWithin(int socket, const sockaddr_un& address) {
    const auto deadline = Clock::now() + kTransferLimit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
        if (left <= std::chrono::microseconds::zero()) {
            return false;
        }
        const timeval limit{static_cast<time_t>(left.count() / 1000000),
                            static_cast<suseconds_t>(left.count() % 1000000)};
        if (setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) {
            return false;
        }
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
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

HANDLE ConnectChannel(int deviceDirectory, Channel channel) {
    sockaddr_un address;
    if (!AddressInDirectory(deviceDirectory, SocketName(channel), address)) {
        return INVALID_HANDLE_VALUE;
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.Valid() || !ConnectWithin(socket.Get(), address)) {
        return INVALID_HANDLE_VALUE;
    }
    const int flags = fcntl(socket.Get(), F_GETFL);
    if (flags < 0 || fcntl(socket.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<SocketHandle> handle(new (std::nothrow) SocketHandle);
    if (!handle) {
        return INVALID_HANDLE_VALUE;
    }
    handle->ops = &kSocketOps;
    handle->socket = std::move(socket);
    handle->channel = channel;
    // From here on the caller owns it; its close operation deletes it.
    return static_cast<PlatformHandle*>(handle.release());
}

}  // namespace velqport
