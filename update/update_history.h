// The history of updates and checks: one JSON object per line, appended by the window and
// the console program alike at the end of each run, in the user's state directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

// The fields of a line, by the names that readers of the history know them by.
namespace history_field {
inline constexpr const char* kTime = "time";
inline constexpr const char* kProgram = "program";
inline constexpr const char* kCommand = "command";
inline constexpr const char* kId = "id";
inline constexpr const char* kBefore = "before";
inline constexpr const char* kAfter = "after";
inline constexpr const char* kMessageId = "message_id";
inline constexpr const char* kOutcome = "outcome";
inline constexpr const char* kElapsedMs = "elapsed_ms";
}  // namespace history_field

struct HistoryEntry {
    // ISO 8601, UTC.
    std::string time;
    std::string program;
    // "update" or "check".
    std::string command;
    // The printer's identifier; none when the device library gives none or no printer was
    // reached.
    std::optional<std::string> id;
    std::optional<std::string> before;
    std::optional<std::string> after;
    // 0: the run ended without a catalogue message.
    UINT messageId = 0;
    std::string outcome;
    std::int64_t elapsedMs = 0;
};

struct UpdateReport;

// The entry of one run that has just ended as its report says: the names as the run leaves
// them, its message and the name of its ending. Both programs make their lines with it; the
// caller adds the program, the identifier and the elapsed time.
HistoryEntry EntryOfRun(const char* command, const UpdateReport& report);

// The history grows to this size, and then loses its oldest lines.
inline constexpr std::uintmax_t kHistoryMaxBytes = 1024 * 1024;

// The entry as one line of JSON with its line break. Its texts are written as every JSON of
// the programs writes them (platform/json_text.h), so that a name read from a printer always
// makes a valid line and a printer's identifier reads the same here as in the summaries.
std::string HistoryLine(const HistoryEntry& entry);

// Where the history lives: <state directory>/hlr7300-lut-update/history.jsonl; empty when
// the user has no state directory.
std::string HistoryPath();

// Appends the entry to the history, stamped with the current time when it has none. False,
// with the reason in error, when it could not be written; the run itself is not affected.
bool AppendToHistory(HistoryEntry entry, std::string& error);
