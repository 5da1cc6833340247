#include "cli/console_host.h"

#include <algorithm>
#include <cstdlib>

#include "cli/console_output.h"
#include "cli/interruption_gate.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "update/progress_arithmetic.h"
#include "update/update_outcomes.h"

void ConsoleHost::ShowMessage(UINT id) {
    gate.SafePoint();
    messageId = id;
    const UpdateOutcome* outcome = FindUpdateOutcome(id);
    output.Line(std::string(outcome != nullptr ? outcome->caption : "") + ": " +
                LoadCatalogueText(id));
}

void ConsoleHost::ShowVersions(const std::string& shownBefore, const std::string& shownAfter) {
    gate.SafePoint();
    if (!shownBefore.empty() && shownBefore != before) {
        before = shownBefore;
        output.Line("Before: " + PrintableText(shownBefore));
    }
    // Once writing has begun, the update shows the versions before any message only when it
    // has read them back; after a message it only puts the fields back as they were.
    if (gate.HoldingOff() && messageId == 0 && !after) {
        after = shownAfter;
        output.Line("After:  " + PrintableText(shownAfter));
    }
}

void ConsoleHost::PressStarted() {
    gate.SafePoint();
}

void ConsoleHost::PressEnded() {
    gate.SafePoint();
}

std::unique_ptr<UpdateProgress> ConsoleHost::OpenProgress(UINT titleId) {
    gate.SafePoint();
    gate.HoldOff();
    return std::make_unique<ConsoleProgress>(output, gate, LoadCatalogueText(titleId));
}

ConsoleProgress::~ConsoleProgress() {
    output.EndStatus();
}

void ConsoleProgress::SetRange(int lowerBound, int upperBound) {
    gate.SafePoint();
    lower = lowerBound;
    upper = upperBound;
}

void ConsoleProgress::SetPos(int pos) {
    gate.SafePoint();
    Show(PercentOfRange(pos, lower, upper));
}

void ConsoleProgress::SetMessage(UINT textId) {
    gate.SafePoint();
    output.Line(LoadCatalogueText(textId));
}

void ConsoleProgress::StartClock(DWORD start, DWORD duration) {
    gate.SafePoint();
    clockStart = start;
    clockDuration = duration;
}

void ConsoleProgress::AdvanceByTime() {
    gate.SafePoint();
    int share = 0;
    if (ElapsedShare(clockStart, clockDuration, GetTickCount(), share)) {
        SetPos(share);
    }
}

std::string ConsoleProgress::BarLine(const std::string& title, int percent) {
    const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
    std::string text = std::to_string(percent) + '%';
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, ' ');
    return title + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + text;
}

void ConsoleProgress::Show(int percent) {
    if (output.IsTerminal()) {
        if (shownPercent != percent) {
            shownPercent = percent;
            output.Status(BarLine(title, percent));
        }
        return;
    }
    const bool first = !shownPercent;
    const bool moved = !first && std::abs(percent - *shownPercent) >= kLineStep;
    const bool complete = !first && percent == 100 && *shownPercent != 100;
    if (first || moved || complete) {
        shownPercent = percent;
        output.Line(title + ": " + std::to_string(percent) + '%');
    }
}
