/*
 * Decides whether a deliberate fault applies to a frame and alters the result of handling it. A
 * table pairs each fault with its option, its reach and a function that edits a Handling: its
 * reply, its version change or the settings DeviceServer later acts on. Strikes tests a row
 * against the frame counts, and LogText completes the row's message. A fault function returns
 * false when it finds nothing to act on.
 */
#include "emulator/faults.h"

namespace emulator {

namespace {

// The reply must go too: DeviceServer::Conclude clears the waiting replies before it queues this
// outcome's own, so one left here would reach the host's next connection.
bool FailFrame(Handling& handling, const Faults&) {
    handling.outcome.reply.reset();
    handling.change.reset();
    handling.outcome.dropConnections = true;
    return true;
}

bool LeaveOutReply(Handling& handling, const Faults&) {
    if (!handling.outcome.reply) {
        return false;
    }
    handling.outcome.reply.reset();
    return true;
}

bool SpoilReplyMagic(Handling& handling, const Faults&) {
    if (!handling.outcome.reply) {
        return false;
    }
    SpoilMagic(*handling.outcome.reply);
    return true;
}

bool ShortenReply(Handling& handling, const Faults&) {
    // An empty reply has no last byte to take away; one of 12 bytes goes out as 11.
    if (!handling.outcome.reply || handling.outcome.reply->empty()) {
        return false;
    }
    handling.outcome.reply->pop_back();
    return true;
}

// Drops only the pending change; a reply, if there is one, stays as it is.
bool KeepVersions(Handling& handling, const Faults&) {
    if (!handling.change) {
        return false;
    }
    handling.change.reset();
    return true;
}

bool HoldBack(Handling& handling, const Faults& faults) {
    // A delay above zero makes DeviceServer hold the whole outcome, reply included, until the time
    // is up; with zero it is concluded at once.
    handling.outcome.delay = faults.slowDelay;
    return true;
}

bool CloseReceivingPipe(Handling& handling, const Faults&) {
    handling.outcome.dropReceivingPipe = true;
    return true;
}

// DeviceServer flushes after taking in this flag and before it counts as left, so the reply still
// has a chance to go out.
bool Leave(Handling& handling, const Faults&) {
    handling.outcome.leave = true;
    return true;
}

// A failing frame comes first: nothing of it is handled, so the faults after it find no
// reply and no version change left. A reply left out comes before those that spoil one.
constexpr FaultRow kRows[] = {
    {Fault::FailFrame, "--fail-frame", std::nullopt, Reach::SelectedFrame, false, FailFrame,
     "failed on purpose: connections dropped, frame not handled",
     "the selected frame fails: it is not handled and the printer drops its connections and "
     "pending replies"},
    {Fault::NoReply, "--no-reply", std::nullopt, Reach::FromSelectedOn, true, LeaveOutReply,
     "reply left out on purpose",
     "from the selected request on, requests of its kind (version or status; any: both) get no "
     "reply"},
    {Fault::BadMagic, "--bad-magic", std::nullopt, Reach::FromSelectedOn, true, SpoilReplyMagic,
     "wrong magic on purpose",
     "from the selected request on, replies to requests of its kind carry a wrong magic"},
    {Fault::ShortReply, "--short-reply", std::nullopt, Reach::FromSelectedOn, true, ShortenReply,
     "one byte short on purpose",
     "from the selected request on, replies to requests of its kind are one byte short"},
    {Fault::IgnoreFrames, "--ignore-frames", FrameSelector{FrameKind::Data, 1},
     Reach::FromSelectedOn, false, KeepVersions, "ignored on purpose",
     "data frames are taken but change no version"},
    {Fault::SlowFrame, "--slow-frame", std::nullopt, Reach::SelectedFrame, false, HoldBack,
     "slow: handled after {delay} ms",
     "the selected frame is handled only after the delay (--delay); nothing else is read or "
     "sent meanwhile"},
    {Fault::DropPipe, "--drop-pipe", std::nullopt, Reach::SelectedFrame, false, CloseReceivingPipe,
     "PIPE00 connection closed on purpose",
     "after handling the selected frame (and sending its reply), close the PIPE00 connection it "
     "came on, so that the host's next write fails at once (a broken receiving pipe); with "
     "version:1 the first data frame of an update fails"},
    {Fault::LeaveAfter, "--leave-after", std::nullopt, Reach::SelectedFrame, false, Leave,
     "leaving", "after handling the selected frame (and sending its reply), detach and exit"},
};

constexpr bool RowsFollowTheFaults() {
    if (std::size(kRows) != kFaultCount) {
        return false;
    }
    for (std::size_t i = 0; i < kFaultCount; ++i) {
        if (kRows[i].fault != static_cast<Fault>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFollowTheFaults(), "one row per fault, in the order of Fault");

}  // namespace

// The table is static, so the span stays valid; row i belongs to the fault numbered i.
std::span<const FaultRow> FaultRows() {
    return kRows;
}

bool Strikes(const FaultRow& row, const std::optional<FrameSelector>& selector, FrameKind kind,
             const FrameCounts& seen) {
    if (!selector) {
        return false;
    }
    const bool everyFrame = selector->kind == FrameKind::Any;
    if (!everyFrame && selector->kind != kind) {
        return false;
    }
    // With a selector of data frames and ordinal 3, a count of 3 strikes for either reach, a count
    // of 4 only for FromSelectedOn. For ordinal 1 to mean the first frame, seen must already
    // include the frame at hand.
    const unsigned count = seen[static_cast<std::size_t>(everyFrame ? FrameKind::Any : kind)];
    return row.reach == Reach::SelectedFrame ? count == selector->ordinal
                                             : count >= selector->ordinal;
}

std::string LogText(const FaultRow& row, const Faults& faults) {
    std::string text(row.log);
    constexpr std::string_view kDelay = "{delay}";
    // A delay count of 250 gives "slow: handled after 250 ms"; text without the mark passes
    // unchanged.
    if (const auto at = text.find(kDelay); at != std::string::npos) {
        text.replace(at, kDelay.size(), std::to_string(faults.slowDelay.count()));
    }
    return text;
}

}  // namespace emulator
