#include "emulator/device_server.h"

#include "emulator/connection_io.h"

namespace emulator {

namespace {

constexpr std::size_t ListenerEntry(Endpoint endpoint) {
    return static_cast<std::size_t>(endpoint);
}

constexpr std::size_t ConnectionEntry(Endpoint endpoint) {
    return kEndpointCount + static_cast<std::size_t>(endpoint);
}

constexpr Endpoint kEndpoints[] = {Endpoint::Control, Endpoint::Pipe00, Endpoint::Pipe01};

}  // namespace

DeviceServer::DeviceServer(std::unique_ptr<AttachedDevice> device, Printer printer, Report report)
    : device(std::move(device)), printer(std::move(printer)), report(std::move(report)) {}

void DeviceServer::FillPollEntries(std::span<pollfd> entries) const {
    for (const Endpoint endpoint : kEndpoints) {
        const auto index = static_cast<std::size_t>(endpoint);
        entries[ListenerEntry(endpoint)] = {device->Listener(endpoint), POLLIN, 0};
        int connection = connections[index].Get();
        if (endpoint == Endpoint::Pipe00 && (held || leaving)) {
            // Nothing is read while a slow frame is being handled, and a hang-up there must
            // not wake the loop over and over meanwhile: leave the connection out of the wait.
            connection = -1;
        }
        short events = POLLIN;
        if (endpoint == Endpoint::Pipe01 && !pending.empty() && !held) {
            events |= POLLOUT;
        }
        entries[ConnectionEntry(endpoint)] = {connection, events, 0};
    }
}

std::optional<Clock::time_point> DeviceServer::WakeTime() const {
    if (held) {
        return heldUntil;
    }
    return std::nullopt;
}

bool DeviceServer::Service(std::span<const pollfd> entries, Clock::time_point now) {
    if (held && now >= heldUntil) {
        Outcome outcome = std::move(*held);
        held.reset();
        outcome.delay = {};
        Conclude(std::move(outcome));
    }
    for (const Endpoint endpoint : kEndpoints) {
        if (entries[ListenerEntry(endpoint)].revents & POLLIN) {
            AcceptWaiting(endpoint);
        }
    }
    for (const Endpoint endpoint : {Endpoint::Control, Endpoint::Pipe01}) {
        const pollfd& entry = entries[ConnectionEntry(endpoint)];
        if (entry.fd == Connection(endpoint).Get() && (entry.revents & ~POLLOUT) != 0) {
            DiscardInput(endpoint);
        }
    }
    // Frames are taken as they come, whatever the wait saw: a connection accepted just now
    // may already hold some.
    const int taken = TakeFrames(now);
    // Nothing is sent while a slow frame is being handled either.
    const int sent = held ? 0 : Flush();
    if (leaving && !held) {
        left = true;
    }
    return taken + sent > 0;
}

void DeviceServer::AcceptWaiting(Endpoint endpoint) {
    for (;;) {
        const int connection = AcceptConnection(device->Listener(endpoint));
        if (connection < 0) {
            return;
        }
        // The newest connection replaces the one before; frames still unread there are lost,
        // as they are when a host reopens a pipe.
        Connection(endpoint).Reset(connection);
    }
}

void DeviceServer::DiscardInput(Endpoint endpoint) {
    UniqueFd& connection = Connection(endpoint);
    for (int i = 0; i < kFramesPerTurn && connection.Valid(); ++i) {
        const Received result = ReceiveMessage(connection.Get(), frame);
        if (result == Received::Closed) {
            connection.Reset();
        }
        if (result != Received::Message) {
            return;
        }
    }
}

int DeviceServer::TakeFrames(Clock::time_point now) {
    UniqueFd& connection = Connection(Endpoint::Pipe00);
    int taken = 0;
    while (taken < kFramesPerTurn && connection.Valid() && !held && !leaving) {
        const Received result = ReceiveMessage(connection.Get(), frame);
        if (result == Received::Closed) {
            connection.Reset();
            break;
        }
        if (result == Received::Nothing) {
            break;
        }
        ++taken;
        Outcome outcome = printer.Take(ParseFrame(frame));
        report(outcome.line);
        if (outcome.delay.count() > 0) {
            heldUntil = now + outcome.delay;
            held = std::move(outcome);
            break;
        }
        Conclude(std::move(outcome));
    }
    return taken;
}

void DeviceServer::Conclude(Outcome outcome) {
    if (outcome.dropConnections) {
        DropConnections();
    }
    if (outcome.reply) {
        pending.push_back(std::move(*outcome.reply));
    }
    if (outcome.dropReceivingPipe) {
        Connection(Endpoint::Pipe00).Reset();
    }
    if (outcome.leave) {
        leaving = true;
    }
}

void DeviceServer::DropConnections() {
    // Connections that the host has made but that wait to be accepted go too: to the host they
    // are as open as the others.
    for (const Endpoint endpoint : kEndpoints) {
        AcceptWaiting(endpoint);
        Connection(endpoint).Reset();
    }
    pending.clear();
}

int DeviceServer::Flush() {
    UniqueFd& connection = Connection(Endpoint::Pipe01);
    int sent = 0;
    while (!pending.empty() && connection.Valid()) {
        const Sent result = SendMessage(connection.Get(), pending.front());
        if (result == Sent::Later) {
            break;
        }
        if (result == Sent::Failed) {
            // The host has gone from this connection; the reply waits for the next one.
            connection.Reset();
            break;
        }
        pending.pop_front();
        ++sent;
    }
    return sent;
}

}  // namespace emulator
