// The printer itself, without any I/O: its versions and status, the faults it was told to
// show, and what it does with each request it takes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "emulator/frames.h"
#include "emulator/versions.h"

namespace emulator {

enum class FrameKind { Any, Version, Status, Ewu, Data };

// The ordinal-th frame of a kind (counted from 1; any kind counts every frame received,
// those not understood included).
struct FrameSelector {
    FrameKind kind = FrameKind::Any;
    unsigned ordinal = 1;
};

struct PrinterSetup {
    VersionNames versions = OlderVersions();
    std::uint16_t error = 0;
    std::uint16_t printing = 0;
    bool menu = false;
    // The first this many status replies say busy.
    unsigned busyQueries = 0;
};

struct Faults {
    // Replies to the selected request and to every later one of its kind.
    std::optional<FrameSelector> badMagic;
    std::optional<FrameSelector> shortReply;
    std::optional<FrameSelector> noReply;
    // The selected frame only.
    std::optional<FrameSelector> failFrame;
    std::optional<FrameSelector> slowFrame;
    std::optional<FrameSelector> leaveAfter;
    std::optional<FrameSelector> dropPipe;
    std::chrono::milliseconds slowDelay{1000};
    // Data frames are taken but change no version.
    bool ignoreData = false;
};

// What the printer does about one frame.
struct Outcome {
    std::optional<Bytes> reply;
    // The frame failed: the printer drops its connections and forgets its pending replies.
    bool dropConnections = false;
    // Handles nothing more (and sends its reply) until this much time has passed.
    std::chrono::milliseconds delay{0};
    // Detaches after this frame.
    bool leave = false;
    // Closes the connection the frame came on (its reply still goes out): the host's next
    // write there fails at once, as on a printer whose receiving pipe has broken.
    bool dropReceivingPipe = false;
    // One line for the person watching: what the frame was and what came of it.
    std::string line;
};

class Printer {
  public:
    Printer(PrinterSetup setup, Faults faults);

    Outcome Take(const Request& request);

    const VersionNames& Versions() const { return setup.versions; }

  private:
    bool IsSelected(const std::optional<FrameSelector>& selector, FrameKind kind) const;
    bool IsSelectedFromThenOn(const std::optional<FrameSelector>& selector, FrameKind kind) const;
    unsigned Seen(FrameKind kind) const { return seen[static_cast<std::size_t>(kind)]; }

    Outcome Answer(const VersionRequest&);
    Outcome Answer(const StatusRequest&);
    Outcome Answer(const EwuCommand&);
    Outcome Answer(const DataFrame& frame);
    Outcome Answer(const NotUnderstood& frame);
    void ApplyReplyFaults(FrameKind kind, Outcome& outcome) const;

    PrinterSetup setup;
    Faults faults;
    std::array<unsigned, 5> seen{};
};

}  // namespace emulator
