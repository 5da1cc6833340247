/*
 * Turns each decoded request into a reply, a version change or just a log line, and lets the
 * configured faults alter that result. Take counts the frame, has the matching Answer overload
 * draft a Handling, runs the fault rows over it and only then stores a version change. The Answer
 * overloads are const and leave all changes of state to Take.
 */
#include "emulator/printer.h"

#include <cstdio>

namespace emulator {

namespace {

// std::visit needs an overload for every alternative of Request, so a new request type does not
// compile until it is given a kind here.
FrameKind KindOf(const Request& request) {
    struct Kind {
        FrameKind operator()(const VersionRequest&) const { return FrameKind::Version; }
        FrameKind operator()(const StatusRequest&) const { return FrameKind::Status; }
        FrameKind operator()(const EwuCommand&) const { return FrameKind::Ewu; }
        FrameKind operator()(const DataFrame&) const { return FrameKind::Data; }
        FrameKind operator()(const NotUnderstood&) const { return FrameKind::Any; }
    };
    return std::visit(Kind{}, request);
}

bool HasReply(FrameKind kind) {
    return kind == FrameKind::Version || kind == FrameKind::Status;
}

std::string DataFrameText(const DataFrame& frame) {
    char code[8];
    std::snprintf(code, sizeof(code), "0x%02x", frame.code);
    return "data frame for segment " + std::to_string(frame.segment) + " (code " + code + ", " +
           std::to_string(frame.payloadLength) + " bytes of data)";
}

// What came of the frame once the faults have acted: the reply it got, or the version it set.
std::string ResultText(FrameKind kind, const Handling& handling) {
    if (HasReply(kind)) {
        const auto& reply = handling.outcome.reply;
        return reply ? ": answered with " + std::to_string(reply->size()) + " bytes" : ": no reply";
    }
    if (kind == FrameKind::Data) {
        return handling.change ? ": version now " + NameText(handling.change->name)
                               : ": version unchanged";
    }
    return "";
}

}  // namespace

Printer::Printer(PrinterSetup setup, Faults faults)
    : setup(std::move(setup)), faults(std::move(faults)) {}

Outcome Printer::Take(const Request& request) {
    const FrameKind kind = KindOf(request);
    // Counted before the answer is made, so the busy rule and the faults see a number that
    // includes this frame. A frame that was not understood has the kind Any and must not be
    // counted twice.
    ++seen[static_cast<std::size_t>(FrameKind::Any)];
    if (kind != FrameKind::Any) {
        ++seen[static_cast<std::size_t>(kind)];
    }

    Handling handling = std::visit([this](const auto& frame) { return Answer(frame); }, request);
    std::string notes;
    // A fault is noted in the log line only when it strikes and its act returns true.
    for (const FaultRow& row : FaultRows()) {
        if (Strikes(row, faults[row.fault], kind, seen) && row.act(handling, faults)) {
            notes += "; " + LogText(row, faults);
        }
    }
    if (handling.change) {
        // Stored after the faults, so a change they took away leaves the old name in place. The
        // segment is used directly as the index and must be in range by now.
        setup.versions[handling.change->segment] = handling.change->name;
    }
    handling.outcome.line += ResultText(kind, handling) + notes;
    return std::move(handling.outcome);
}

Handling Printer::Answer(const VersionRequest&) const {
    Handling handling;
    handling.outcome.reply = EncodeVersionReply(setup.versions);
    handling.outcome.line = "version request (first name " + NameText(setup.versions[0]) + ")";
    return handling;
}

Handling Printer::Answer(const StatusRequest&) const {
    StatusValues status;
    status.error = setup.error;
    status.printing = setup.printing;
    status.menu = setup.menu;
    // Take has already counted this query: with busyQueries at 2, the first and second queries say
    // busy and the third, 3 <= 2, does not.
    status.busy = Seen(FrameKind::Status) <= setup.busyQueries;
    Handling handling;
    handling.outcome.reply = EncodeStatusReply(status);
    handling.outcome.line = "status request (error " + std::to_string(status.error) +
                            ", printing " + std::to_string(status.printing) + ", menu " +
                            (status.menu ? "1" : "0") + ", busy " + (status.busy ? "1" : "0") + ")";
    return handling;
}

Handling Printer::Answer(const EwuCommand&) const {
    Handling handling;
    handling.outcome.line = "EWU command";
    return handling;
}

Handling Printer::Answer(const DataFrame& frame) const {
    Handling handling;
    handling.change = VersionChange{frame.segment, frame.name};
    handling.outcome.line = DataFrameText(frame);
    return handling;
}

Handling Printer::Answer(const NotUnderstood& frame) const {
    Handling handling;
    handling.outcome.line = "not understood, ignored: " + frame.reason + " (" +
                            std::to_string(frame.length) + " bytes" +
                            (frame.start.empty() ? "" : ": " + frame.start) + ")";
    return handling;
}

}  // namespace emulator
