#include "emulator/printer.h"

#include <cstdio>

namespace emulator {

namespace {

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

const char* KindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::Version:
            return "version request";
        case FrameKind::Status:
            return "status request";
        case FrameKind::Ewu:
            return "EWU command";
        case FrameKind::Data:
            return "data frame";
        case FrameKind::Any:
            break;
    }
    return "frame not understood";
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

}  // namespace

Printer::Printer(PrinterSetup setup, Faults faults)
    : setup(std::move(setup)), faults(std::move(faults)) {}

bool Printer::IsSelected(const std::optional<FrameSelector>& selector, FrameKind kind) const {
    if (!selector) {
        return false;
    }
    if (selector->kind == FrameKind::Any) {
        return Seen(FrameKind::Any) == selector->ordinal;
    }
    return selector->kind == kind && Seen(kind) == selector->ordinal;
}

bool Printer::IsSelectedFromThenOn(const std::optional<FrameSelector>& selector,
                                   FrameKind kind) const {
    if (!selector) {
        return false;
    }
    if (selector->kind == FrameKind::Any) {
        return Seen(FrameKind::Any) >= selector->ordinal;
    }
    return selector->kind == kind && Seen(kind) >= selector->ordinal;
}

Outcome Printer::Take(const Request& request) {
    const FrameKind kind = KindOf(request);
    ++seen[static_cast<std::size_t>(FrameKind::Any)];
    if (kind != FrameKind::Any) {
        ++seen[static_cast<std::size_t>(kind)];
    }

    Outcome outcome;
    if (IsSelected(faults.failFrame, kind)) {
        outcome.dropConnections = true;
        outcome.line = std::string(KindName(kind)) + " (frame " +
                       std::to_string(Seen(FrameKind::Any)) +
                       ") failed on purpose: connections dropped, nothing handled";
    } else {
        outcome = std::visit([this](const auto& frame) { return Answer(frame); }, request);
        ApplyReplyFaults(kind, outcome);
    }
    if (IsSelected(faults.slowFrame, kind)) {
        outcome.delay = faults.slowDelay;
        outcome.line += "; slow: handled after " + std::to_string(faults.slowDelay.count()) + " ms";
    }
    if (IsSelected(faults.dropPipe, kind)) {
        outcome.dropReceivingPipe = true;
        outcome.line += "; PIPE00 connection closed on purpose";
    }
    if (IsSelected(faults.leaveAfter, kind)) {
        outcome.leave = true;
        outcome.line += "; leaving";
    }
    return outcome;
}

Outcome Printer::Answer(const VersionRequest&) {
    Outcome outcome;
    outcome.reply = EncodeVersionReply(setup.versions);
    outcome.line = "version request (first name " + NameText(setup.versions[0]) + ")";
    return outcome;
}

Outcome Printer::Answer(const StatusRequest&) {
    StatusValues status;
    status.error = setup.error;
    status.printing = setup.printing;
    status.menu = setup.menu;
    status.busy = Seen(FrameKind::Status) <= setup.busyQueries;
    Outcome outcome;
    outcome.reply = EncodeStatusReply(status);
    outcome.line = "status request (error " + std::to_string(status.error) + ", printing " +
                   std::to_string(status.printing) + ", menu " + (status.menu ? "1" : "0") +
                   ", busy " + (status.busy ? "1" : "0") + ")";
    return outcome;
}

Outcome Printer::Answer(const EwuCommand&) {
    Outcome outcome;
    outcome.line = "EWU command";
    return outcome;
}

Outcome Printer::Answer(const DataFrame& frame) {
    Outcome outcome;
    if (faults.ignoreData) {
        outcome.line = DataFrameText(frame) + ": ignored on purpose, versions unchanged";
        return outcome;
    }
    setup.versions[frame.segment] = frame.name;
    outcome.line = DataFrameText(frame) + ": version now " + NameText(frame.name);
    return outcome;
}

Outcome Printer::Answer(const NotUnderstood& frame) {
    Outcome outcome;
    outcome.line = "not understood, ignored: " + frame.reason + " (" +
                   std::to_string(frame.length) + " bytes" +
                   (frame.start.empty() ? "" : ": " + frame.start) + ")";
    return outcome;
}

void Printer::ApplyReplyFaults(FrameKind kind, Outcome& outcome) const {
    if (!HasReply(kind) || !outcome.reply) {
        return;
    }
    if (IsSelectedFromThenOn(faults.noReply, kind)) {
        outcome.reply.reset();
        outcome.line += ": no reply, on purpose";
        return;
    }
    std::string faulty;
    if (IsSelectedFromThenOn(faults.badMagic, kind)) {
        SpoilMagic(*outcome.reply);
        faulty += ", wrong magic";
    }
    if (IsSelectedFromThenOn(faults.shortReply, kind)) {
        outcome.reply->pop_back();
        faulty += ", one byte short";
    }
    outcome.line += ": answered with " + std::to_string(outcome.reply->size()) + " bytes" + faulty;
}

}  // namespace emulator
