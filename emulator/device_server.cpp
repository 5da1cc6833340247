#include "emulator/device_server.h"

#include "emulator/connection_io.h"

namespace emulator {

namespace {

constexpr std::size_t ListenerEntry(Channel channel) {
    return IndexOf(channel);
}

constexpr std::size_t ConnectionEntry(Channel channel) {
    return kChannelCount + IndexOf(channel);
}

}  // namespace

DeviceServer::DeviceServer(std::unique_ptr<AttachedDevice> device, Printer printer, Report report)
    : device(std::move(device)), printer(std::move(printer)), report(std::move(report)) {}

void DeviceServer::FillPollEntries(std::span<pollfd> entries) const {
    for (const Channel channel : kChannels) {
        const auto index = IndexOf(channel);
        entries[ListenerEntry(channel)] = {device->Listener(channel), POLLIN, 0};
        int connection = connections[index].Get();
        if (channel == Channel::ToPrinter && !MayTakeFrames()) {
            // Nothing is read while a slow frame is being handled or the replies are not
            // collected, and a hang-up there must not wake the loop over and over meanwhile:
            // leave the connection out of the wait.
            connection = -1;
        }
        short events = POLLIN;
        if (channel == Channel::FromPrinter && !pending.empty() && !held) {
            events |= POLLOUT;
        }
        entries[ConnectionEntry(channel)] = {connection, events, 0};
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
    for (const Channel channel : kChannels) {
        if (entries[ListenerEntry(channel)].revents & POLLIN) {
            AcceptWaiting(channel);
        }
    }
    for (const Channel channel : {Channel::Control, Channel::FromPrinter}) {
        const pollfd& entry = entries[ConnectionEntry(channel)];
        if (entry.fd == Connection(channel).Get() && (entry.revents & ~POLLOUT) != 0) {
            DiscardInput(channel);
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

void DeviceServer::AcceptWaiting(Channel channel) {
    for (;;) {
        const int connection = AcceptConnection(device->Listener(channel));
        if (connection < 0) {
            return;
        }
        // The newest connection replaces the one before; frames still unread there are lost,
        // as they are when a host reopens a pipe.
        Connection(channel).Reset(connection);
    }
}

void DeviceServer::DiscardInput(Channel channel) {
    FileDescriptor& connection = Connection(channel);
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
    FileDescriptor& connection = Connection(Channel::ToPrinter);
    int taken = 0;
    while (taken < kFramesPerTurn && connection.Valid() && MayTakeFrames()) {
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
    if (frame.capacity() > kKeptFrameCapacity) {
        Bytes().swap(frame);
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
        Connection(Channel::ToPrinter).Reset();
    }
    if (outcome.leave) {
        leaving = true;
    }
}

void DeviceServer::DropConnections() {
    // Connections that the host has made but that wait to be accepted go too: to the host they
    // are as open as the others.
    for (const Channel channel : kChannels) {
        AcceptWaiting(channel);
        Connection(channel).Reset();
    }
    pending.clear();
}

int DeviceServer::Flush() {
    FileDescriptor& connection = Connection(Channel::FromPrinter);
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
