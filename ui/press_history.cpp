#include "ui/press_history.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "update/lut_update.h"
#include "update/update_history.h"

UINT DownloadWithHistory(CLutUpdate& update) {
    const auto start = std::chrono::steady_clock::now();
    const UINT messageId = update.Download();
    HistoryEntry entry = EntryOfRun("update", update, messageId);
    entry.program = kDesktopProgramName;
    entry.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    if (std::string error; !AppendToHistory(std::move(entry), error)) {
        std::fprintf(stderr, "%s: the update was not added to the history: %s\n",
                     kDesktopProgramName, error.c_str());
    }
    return messageId;
}
