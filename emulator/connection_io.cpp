#include "emulator/connection_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace emulator {

namespace {

bool PeerHasClosed(int connection) {
    pollfd entry{connection, POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

}  // namespace

Received ReceiveMessage(int connection, Bytes& message) {
    for (;;) {
        // The length first, so the message comes in whole, whatever its size.
        const ssize_t length = recv(connection, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Closed;
        }
        message.resize(static_cast<std::size_t>(length));
        const ssize_t got = recv(connection, message.data(), message.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Closed;
        }
        // Zero is end of file or an empty message; only the peer's state tells them apart.
        if (got == 0 && PeerHasClosed(connection)) {
            return Received::Closed;
        }
        message.resize(static_cast<std::size_t>(got));
        return Received::Message;
    }
}

Sent SendMessage(int connection, const Bytes& message) {
    for (;;) {
        if (send(connection, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            return Sent::Done;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? Sent::Later : Sent::Failed;
    }
}

int AcceptConnection(int listener) {
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0 || errno != EINTR) {
            return connection;
        }
    }
}

}  // namespace emulator
