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

// Every message taken on a connection that passes credentials brings them along, an empty
// one too; the end of file brings none.
bool CameWithCredentials(const msghdr& header) {
    for (const cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
         control = CMSG_NXTHDR(const_cast<msghdr*>(&header), const_cast<cmsghdr*>(control))) {
        if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_CREDENTIALS) {
            return true;
        }
    }
    return false;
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
        iovec buffer{message.data(), message.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &buffer;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        const ssize_t got = recvmsg(connection, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Closed;
        }
        // Zero is end of file or an empty message. An empty message is a frame like any
        // other, and frames sent after it count even when the host has closed since: only
        // the missing credentials mark the end.
        if (got == 0 && !CameWithCredentials(header) && PeerHasClosed(connection)) {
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
        if (connection >= 0) {
            // Lets an empty message be told apart from the end of file.
            const int on = 1;
            setsockopt(connection, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
            return connection;
        }
        if (errno != EINTR) {
            return connection;
        }
    }
}

}  // namespace emulator
