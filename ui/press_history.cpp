#include "ui/press_history.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "update/lut_update.h"
#include "update/update_history.h"
#include "usb/printer_directory.h"

UINT DownloadWithHistory(CLutUpdate& update) {
    const auto start = std::chrono::steady_clock::now();
    const UINT messageId = update.Download();
    HistoryEntry entry = EntryOfRun("update", update, messageId);
    entry.program = kDesktopProgramName;
    // The window updates the one printer attached: it is named when it is the only one.
    if (const std::vector<std::string> attached = PrinterDirectory::AttachedIds();
        attached.size() == 1) {
        entry.id = attached.front();
    }
    entry.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    if (std::string error; !AppendToHistory(std::move(entry), error)) {
        std::fprintf(stderr, "%s: the update was not added to the history: %s\n",
                     kDesktopProgramName, error.c_str());
    }
    return messageId;
}
