#include "ui/press_history.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/non_blocking_writer.h"
#include "update/lut_update.h"
#include "usb/printer_directory.h"

void PressHistory::PressStarted() {
    startTick = GetTickCount();
    lines.reset();
    recorded = false;
}

RunHistory& PressHistory::Lines(const CLutUpdate& update) {
    if (!lines) {
        std::optional<std::string> id = update.Report().printer;
        if (!id) {
            if (const std::vector<std::string> attached = PrinterDirectory::AttachedIds();
                attached.size() == 1) {
                id = attached.front();
            }
        }
        lines.emplace(kDesktopProgramName, "update", std::move(id));
    }
    return *lines;
}

void PressHistory::WritingBegins(const CLutUpdate& update) {
    if (recorded) {
        return;
    }
    if (std::string error; !Lines(update).RecordStart(update.Report(), error)) {
        SayNotRecorded(error);
    }
}

void PressHistory::MessageShown(const CLutUpdate& update) {
    if (!recorded) {
        AppendEnd(update);
    }
}

void PressHistory::PressEnded(const CLutUpdate& update) {
    if (!recorded) {
        AppendEnd(update);
    }
}

void PressHistory::AppendEnd(const CLutUpdate& update) {
    recorded = true;
    // Unsigned, so that a wrap of the tick counter during the press does no harm.
    const DWORD elapsedMs = GetTickCount() - startTick;
    if (std::string error; !Lines(update).RecordEnd(update.Report(), 0, elapsedMs, error)) {
        SayNotRecorded(error);
    }
}

void PressHistory::SayNotRecorded(const std::string& error) {
    WriteErrorLine(std::string(kDesktopProgramName) +
                   ": the update was not added to the history: " + error);
}
