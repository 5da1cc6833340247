/*
 * Keeps the history lines of one press at a time and settles the exit status when a stop ends the
 * program. PressStarted clears the last press's state, WritingBegins may add a start line, and
 * EndingShown or CloseForStop adds the final one, whichever takes the mutex first. The public
 * methods lock that mutex; Lines and AppendEnd rely on their caller holding it, as a std::mutex
 * must not be locked twice by one thread.
 */
#include "ui/press_history.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/non_blocking_writer.h"
#include "update/lut_update.h"
#include "update/run_endings.h"
#include "usb/printer_directory.h"

namespace {

constexpr const char* kCommand = "update";

}  // namespace

void PressHistory::PressStarted() {
    const std::lock_guard hold(mutex);
    startTick = GetTickCount();
    lines.reset();
    underWay = true;
    recordedStatus.reset();
}

// The first call of a press fixes the name; later calls ignore both arguments. With no printer or
// several attached, id stays empty.
RunHistory& PressHistory::Lines(const UpdateReport& report, bool askForPrinter) {
    if (!lines) {
        std::optional<std::string> id = report.printer;
        if (!id && askForPrinter) {
            if (const std::vector<std::string> attached = PrinterDirectory::AttachedIds();
                attached.size() == 1) {
                id = attached.front();
            }
        }
        lines.emplace(kDesktopProgramName, kCommand, std::move(id));
    }
    return *lines;
}

void PressHistory::WritingBegins(const CLutUpdate& update) {
    const std::lock_guard hold(mutex);
    if (closingStatus || !underWay || recordedStatus) {
        return;
    }
    if (std::string error; !Lines(update.Report(), true).RecordStart(update.Report(), error)) {
        SayNotRecorded(error);
    }
}

void PressHistory::EndingShown(const CLutUpdate& update) {
    const std::lock_guard hold(mutex);
    // A press that showed a message comes here again as it ends; recordedStatus then stops a
    // second final line.
    if (!closingStatus && underWay && !recordedStatus) {
        AppendEnd(update.Report(), 0, true);
    }
}

void PressHistory::PressEnded() {
    const std::lock_guard hold(mutex);
    underWay = false;
}

bool PressHistory::AwaitingEnding() const {
    const std::lock_guard hold(mutex);
    return underWay && !recordedStatus;
}

int PressHistory::CloseForStop(int signalNumber) {
    const std::lock_guard hold(mutex);
    if (!closingStatus) {
        closingStatus = ExitStatusOf(RunEnding::StoppedBeforeWriting, kCommand, signalNumber);
        if (underWay && !recordedStatus) {
            // What the press had found is the update's, on the window's thread; the stop's
            // line says only what the stop knows: the printer is unchanged.
            AppendEnd(ReportOfEnding(RunEnding::StoppedBeforeWriting), signalNumber, false);
        }
        // AppendEnd has filled recordedStatus if it was empty, so a press that already ended with
        // status 0 gives 0 here, not the signal's status.
        if (underWay) {
            closingStatus = recordedStatus;
        }
    }
    return *closingStatus;
}

void PressHistory::AppendEnd(const UpdateReport& report, int signalNumber, bool askForPrinter) {
    // Set before the write, so a failed line still counts as the ending and is not tried again.
    recordedStatus = ExitStatusOf(report.ending, kCommand, signalNumber);
    // Unsigned, so that a wrap of the tick counter during the press does no harm.
    const DWORD elapsedMs = GetTickCount() - startTick;
    if (std::string error;
        !Lines(report, askForPrinter).RecordEnd(report, signalNumber, elapsedMs, error)) {
        SayNotRecorded(error);
    }
}

void PressHistory::SayNotRecorded(const std::string& error) {
    WriteErrorLine(std::string(kDesktopProgramName) +
                   ": the update was not added to the history: " + error);
}
