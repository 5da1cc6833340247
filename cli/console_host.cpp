#include "cli/console_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/interruption_gate.h"
#include "platform/system/resources.h"
#include "platform/text/printable_text.h"
#include "update/lut_update.h"
#include "update/progress_arithmetic.h"
#include "update/run_endings.h"
#include "update/update_history.h"

namespace {

// The messages of a run that did not fail: with --quiet they are not shown.
bool IsFailure(UINT id) {
    return !RowOf(EndingOfMessage(id)).success;
}

// Whole seconds and tenths, cut off and not rounded: 12370 ms gives 12 and 370 / 100 = 3, so
// "12.3".
std::string Seconds(DWORD milliseconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u", milliseconds / 1000, milliseconds % 1000 / 100);
    return text;
}

}  // namespace

std::string ConsoleHost::MessageLine(const char* caption, const std::string& text) {
    const std::string shownCaption = caption != nullptr ? caption : "";
    if (shownCaption.empty() || text.starts_with(shownCaption)) {
        return text;
    }
    return shownCaption + ": " + text;
}

std::string ConsoleHost::WaitingLine(DWORD elapsedMs, DWORD limitMs) {
    return "Waiting for the printer to become ready (it reports busy): " + Seconds(elapsedMs) +
           " s of " + std::to_string(limitMs / 1000) + " s";
}

std::string ConsoleHost::TraceLine(const FrameTrace& trace, std::chrono::milliseconds sinceStart) {
    char time[32];
    std::snprintf(time, sizeof(time), "[%6lld ms] ", static_cast<long long>(sinceStart.count()));
    std::string line = time;
    line += trace.toPrinter ? "sent " : "read ";
    line += trace.name + ": " + std::to_string(trace.moved) + " of " +
            std::to_string(trace.requested) + " bytes in " + std::to_string(trace.milliseconds) +
            " ms";
    if (trace.moved != trace.requested) {
        line += ", failed";
    }
    return line;
}

void ConsoleHost::EndWaiting() {
    // Outside a wait this does nothing, so callers need not ask first. Clearing the time of the
    // last waiting line lets a later wait announce itself at once instead of being measured
    // against the old one.
    if (waiting) {
        waiting = false;
        waitingLineShownAt.reset();
        output.EndStatus();
    }
}

void ConsoleHost::ShowMessage(UINT id) {
    const auto hold = gate.Hold();
    EndWaiting();
    const Importance importance = IsFailure(id) ? Importance::Failure : Importance::Normal;
    const EndingRow* outcome = FindRowOfMessage(id);
    output.Line(MessageLine(outcome != nullptr ? outcome->caption : "", LoadCatalogueText(id)),
                importance);
    // The reason takes the importance of its message, so --quiet shows or hides both together. It
    // is cleared once printed, or the next message would repeat it.
    if (!pendingReason.empty()) {
        output.Line(pendingReason, importance);
        pendingReason.clear();
    }
}

// Prints nothing itself, so it has to come before the message it explains; a second reason in
// between replaces the first.
void ConsoleHost::ShowReason(const std::string& reason) {
    const auto hold = gate.Hold();
    // Shown with the message that follows.
    pendingReason = PrintableText(reason);
}

void ConsoleHost::ShowVersions(const std::string& before, const std::string& after) {
    const auto hold = gate.Hold();
    EndWaiting();
    // Repeated calls with the same names print nothing more: Before comes again only when its text
    // changes, After once in the life of the host.
    if (!before.empty() && before != shownBefore) {
        shownBefore = before;
        output.Line("Before: " + PrintableText(before));
    }
    // Until the versions are read back After only shows the expected name.
    if (update != nullptr && update->AfterReadBack() && !afterShown) {
        afterShown = true;
        output.Line("After:  " + PrintableText(after));
    }
}

void ConsoleHost::PressStarted() {}

void ConsoleHost::PressEnded() {
    const auto hold = gate.Hold();
    EndWaiting();
}

std::unique_ptr<UpdateProgress> ConsoleHost::OpenProgress(UINT titleId) {
    const auto hold = gate.Hold();
    EndWaiting();
    return std::make_unique<ConsoleProgress>(output, gate, LoadCatalogueText(titleId));
}

void ConsoleHost::WritingBegins(const UpdateReport& report) {
    const auto hold = gate.Hold();
    if (std::string error; lines != nullptr && !lines->RecordStart(report, error)) {
        output.Line(std::string(kConsoleProgramName) +
                        ": the start of the update was not added to the history: " + error,
                    Importance::Failure);
    }
    if (startListener) {
        startListener(report);
    }
}

bool ConsoleHost::BeginWriting() {
    // Without the hold: a signal that has come must be able to take it and end the run.
    return gate.BeginWriting();
}

void ConsoleHost::WaitingForPrinter(DWORD elapsedMs, DWORD limitMs) {
    const auto hold = gate.Hold();
    waiting = true;
    if (output.Rewrites()) {
        output.Status(WaitingLine(elapsedMs, limitMs));
        return;
    }
    // The first busy reply, then once per step of the wait.
    if (!waitingLineShownAt || elapsedMs - *waitingLineShownAt >= kWaitingLineStepMs) {
        // Rounded down to a full step, so that a late reply does not push the later lines back.
        // Replies at 300, 5200, 9900 and 10100 ms give lines at 300, 5200 and 10100: the stored
        // times are 0, 5000 and 10000, and 9900 is only 4900 past the second.
        waitingLineShownAt = elapsedMs - elapsedMs % kWaitingLineStepMs;
        output.Line(WaitingLine(elapsedMs, limitMs));
    }
}

void ConsoleHost::PrinterStateNotChecked(const char* markerName) {
    const auto hold = gate.Hold();
    EndWaiting();
    std::error_code error;
    // This overload reports a failure in error instead of throwing; the message then goes out
    // without the path.
    const std::filesystem::path directory = std::filesystem::current_path(error);
    output.Line(std::string(markerName) + " is in the current directory" +
                (error ? std::string() : " (" + PrintableText(directory.string()) + ")") +
                ": the printer's state (printing, error, menu) is not checked, and a printer "
                "in any of them is updated as if ready.");
}

void ConsoleHost::FrameMoved(const FrameTrace& trace) {
    const auto hold = gate.Hold();
    if (output.GetVerbosity() != Verbosity::Verbose) {
        return;
    }
    output.Line(TraceLine(trace, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)),
                Importance::Detail);
}

ConsoleProgress::~ConsoleProgress() {
    const auto hold = gate.Hold();
    output.EndStatus();
}

void ConsoleProgress::SetRange(int lowerBound, int upperBound) {
    const auto hold = gate.Hold();
    lower = lowerBound;
    upper = upperBound;
}

void ConsoleProgress::SetPos(int pos) {
    const auto hold = gate.Hold();
    Show(PercentOfRange(pos, lower, upper));
}

void ConsoleProgress::SetMessage(UINT textId) {
    const auto hold = gate.Hold();
    output.Line(LoadCatalogueText(textId));
}

void ConsoleProgress::StartClock(DWORD, DWORD) {}

void ConsoleProgress::AdvanceByTime() {}

void ConsoleProgress::DataSent(DWORD sent, DWORD total) {
    const auto hold = gate.Hold();
    // A total of zero shows nothing, as there is nothing to divide by. The product is taken in 64
    // bits because 90 times the count passes 32 bits from about 48 million bytes on. With 50 of
    // 200 sent, 50 * 90 / 200 gives 22.
    if (total != 0) {
        const DWORD done = std::min(sent, total);
        Show(static_cast<int>(std::uint64_t{done} * kTransferShare / total));
    }
}

void ConsoleProgress::VerificationWaited(DWORD elapsedMs, DWORD waitMs) {
    const auto hold = gate.Hold();
    if (waitMs != 0) {
        // A wait that overruns stays at 99. At 1000 of 2000 ms, 1000 * 9 / 2000 adds 4 to the 90
        // of the transfer.
        const DWORD done = std::min(elapsedMs, waitMs);
        Show(kTransferShare +
             static_cast<int>(std::uint64_t{done} * (kVerifiedPercent - kTransferShare) / waitMs));
    }
}

std::string ConsoleProgress::BarLine(const std::string& title, int percent, int width) {
    std::string number = std::to_string(percent) + '%';
    number.insert(0, number.size() < 4 ? 4 - number.size() : 0, ' ');
    // The title, " [", the bar, "] " and the percentage.
    const int around = static_cast<int>(title.size()) + 4 + static_cast<int>(number.size());
    // With a title of 8 characters the rest takes 16 columns: a width of 79 gives the full 30
    // cells, 40 gives 24, and 25 leaves 9, too few, so title and number stand alone in 13.
    const int cells = std::min(kBarWidth, width - around);
    if (cells < kLeastBarWidth) {
        const std::string plain = title + ' ' + number;
        if (static_cast<int>(plain.size()) <= width) {
            return plain;
        }
        return number.substr(number.find_first_not_of(' '));
    }
    // Clamped so that neither count goes negative; the number still shows the percentage as given.
    // At 57 percent of 30 cells there are 17 marks and 13 dots.
    const int filled = std::clamp(percent, 0, 100) * cells / 100;
    return title + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(cells - filled), '.') + "] " + number;
}

void ConsoleProgress::Show(int percent) {
    if (output.Rewrites()) {
        if (shownPercent != percent) {
            shownPercent = percent;
            output.Status(BarLine(title, percent, output.StatusWidth()));
        }
        return;
    }
    // Compared with the last line written, not the last call, so that small steps add up. For 0,
    // 7, 12, 95 and 100 the lines are 0, 12, 95 and 100: 7 is too close to 0, while 100 is only 5
    // further but completes the range.
    const bool first = !shownPercent;
    const bool moved = !first && std::abs(percent - *shownPercent) >= kLineStep;
    const bool complete = !first && percent == 100 && *shownPercent != 100;
    if (first || moved || complete) {
        shownPercent = percent;
        output.Line(title + ": " + std::to_string(percent) + '%');
    }
}
