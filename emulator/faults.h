// The faults that the printer can be told to show, so that every way an update can fail can
// be produced on purpose. Each fault is one row: the option that sets it, which frames it
// strikes, what it does to a frame or its reply, the note it adds to the frame's line and its
// help text. The command line, --help and the printer all read the rows, so a fault is added
// or changed in one place.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "emulator/frames.h"

namespace emulator {

// Any stands for a frame not understood when it is a frame's kind, and for every frame when
// it is a selector's.
enum class FrameKind { Any, Version, Status, Ewu, Data };
constexpr std::size_t kFrameKindCount = 5;

// Frames taken so far, by kind; Any counts every frame, those not understood included.
using FrameCounts = std::array<unsigned, kFrameKindCount>;

// The ordinal-th frame of a kind, counted from 1.
struct FrameSelector {
    FrameKind kind = FrameKind::Any;
    unsigned ordinal = 1;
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

// A data frame's effect on the printer: the version it gives its segment.
struct VersionChange {
    std::size_t segment = 0;
    VersionName name{};
};

// A frame taken but not yet carried out; the faults work on this.
struct Handling {
    Outcome outcome;
    std::optional<VersionChange> change;
};

// Every fault, in the order of the rows.
enum class Fault {
    FailFrame,
    NoReply,
    BadMagic,
    ShortReply,
    IgnoreFrames,
    SlowFrame,
    DropPipe,
    LeaveAfter,
};
constexpr std::size_t kFaultCount = 8;

// The faults that are set, each by the frame it strikes from.
struct Faults {
    std::array<std::optional<FrameSelector>, kFaultCount> selectors;
    // How long a slow frame is held back.
    std::chrono::milliseconds slowDelay{1000};

    std::optional<FrameSelector>& operator[](Fault fault) {
        return selectors[static_cast<std::size_t>(fault)];
    }
    const std::optional<FrameSelector>& operator[](Fault fault) const {
        return selectors[static_cast<std::size_t>(fault)];
    }
};

// Which frames a fault strikes, given the frame its selector names.
enum class Reach {
    SelectedFrame,   // that frame alone
    FromSelectedOn,  // that frame and every later one of its kind
};

struct FaultRow {
    Fault fault;
    // The option's spelling on the command line.
    std::string_view option;
    // A flag takes no value and stands for this selector; the other options take SEL.
    std::optional<FrameSelector> flagSelects;
    Reach reach;
    // Its selector may name only the requests that are answered (version, status or any).
    bool repliesOnly;
    // Does the fault to the frame taken; false when there was nothing for it to change, as
    // for a reply fault on a frame without a reply.
    bool (*act)(Handling& handling, const Faults& faults);
    // The note on the frame's line; "{delay}" stands for the slow frame's delay in ms.
    std::string_view log;
    // For --help: what the option does, one sentence, wrapped when shown.
    std::string_view help;
};

// Every row, in the order in which the faults act on a frame.
std::span<const FaultRow> FaultRows();

// Whether the row's fault, set by selector, strikes the frame just taken: of kind kind, with
// seen counting the frames taken so far, this one included.
bool Strikes(const FaultRow& row, const std::optional<FrameSelector>& selector, FrameKind kind,
             const FrameCounts& seen);

// The row's note for the frame's line.
std::string LogText(const FaultRow& row, const Faults& faults);

}  // namespace emulator
