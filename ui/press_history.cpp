#include "ui/press_history.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/non_blocking_writer.h"
#include "update/lut_update.h"
#include "update/update_history.h"
#include "usb/printer_directory.h"

void PressHistory::PressStarted() {
    startTick = GetTickCount();
    recorded = false;
}

void PressHistory::MessageShown(const CLutUpdate& update) {
    if (!recorded) {
        Append(update);
    }
}

void PressHistory::PressEnded(const CLutUpdate& update) {
    if (!recorded) {
        Append(update);
    }
}

void PressHistory::Append(const CLutUpdate& update) {
    recorded = true;
    HistoryEntry entry = EntryOfRun("update", update.Report());
    entry.program = kDesktopProgramName;
    // The window updates the one printer attached: it is named when it is the only one.
    if (const std::vector<std::string> attached = PrinterDirectory::AttachedIds();
        attached.size() == 1) {
        entry.id = attached.front();
    }
    // Unsigned, so that a wrap of the tick counter during the press does no harm.
    entry.elapsedMs = GetTickCount() - startTick;
    if (std::string error; !AppendToHistory(std::move(entry), error)) {
        WriteErrorLine(std::string(kDesktopProgramName) +
                       ": the update was not added to the history: " + error);
    }
}
