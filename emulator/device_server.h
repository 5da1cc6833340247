// One attached printer at work: it accepts connections on the device's three sockets (a new
// one on a pipe replaces the one before), hands each frame from PIPE00 to the printer and
// sends the replies on PIPE01, keeping them, in order, while no PIPE01 connection is open.
// Like a real printer it keeps only a few replies: while they wait it takes no more frames,
// so a host that never reads finds its writes waiting and timing out instead.
#pragma once

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "emulator/attached_device.h"
#include "emulator/printer.h"

namespace emulator {

using Clock = std::chrono::steady_clock;

class DeviceServer {
  public:
    using Report = std::function<void(std::string_view line)>;

    // The three listeners and the three connections.
    static constexpr std::size_t kPollEntries = 2 * kChannelCount;

    DeviceServer(std::unique_ptr<AttachedDevice> device, Printer printer, Report report);

    // What to wait for, in kPollEntries entries.
    void FillPollEntries(std::span<pollfd> entries) const;
    // Acts on what the wait found in those entries. True when it took a frame or sent a
    // reply.
    bool Service(std::span<const pollfd> entries, Clock::time_point now);
    // When it must be woken though nothing happens: the end of a slow frame's delay.
    std::optional<Clock::time_point> WakeTime() const;
    // Whether it has left on purpose; the caller then detaches it.
    bool HasLeft() const { return left; }

    const AttachedDevice& Device() const { return *device; }
    AttachedDevice& Device() { return *device; }

  private:
    // Frames handled in one turn at most, so that one busy host cannot starve the others.
    static constexpr int kFramesPerTurn = 64;
    // Replies kept for the host at most; the printer's buffer is that small.
    static constexpr std::size_t kKeptReplies = 8;
    // A frame buffer grown larger than this by an oversized frame is given back afterwards.
    static constexpr std::size_t kKeptFrameCapacity = 64 * 1024;

    FileDescriptor& Connection(Channel channel) { return connections[IndexOf(channel)]; }
    void AcceptWaiting(Channel channel);
    void DiscardInput(Channel channel);
    bool MayTakeFrames() const { return !held && !leaving && pending.size() < kKeptReplies; }
    int TakeFrames(Clock::time_point now);
    void Conclude(Outcome outcome);
    void DropConnections();
    int Flush();

    std::unique_ptr<AttachedDevice> device;
    Printer printer;
    Report report;
    FileDescriptor connections[kChannelCount];
    std::deque<Bytes> pending;
    Bytes frame;
    // A slow frame: what it comes to, held back until the delay is over.
    std::optional<Outcome> held;
    Clock::time_point heldUntil;
    bool leaving = false;
    bool left = false;
};

}  // namespace emulator
