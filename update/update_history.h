// The history of updates and checks: one JSON object per line, appended by the window and
// the console program alike, in the user's state directory.
//
// A run has one or two lines, which carry the same "run" identifier, program and printer:
// - an update that is about to write its first data frame adds a line with
//   "event":"started", the printer and its version before, and "outcome", "message_id" and
//   "exit_status" null; it is written before any data reaches the printer;
// - every run ends with a line with "event":"ended": its outcome (the name of its ending),
//   its message, the reason given with it ("detail", "" when none), whether the printer was
//   written ("written"), the exit status the ending has ("exit_status", 128 plus the
//   signal's number for an interruption) and its elapsed time.
// Between the two, the run holds a lock file of its own beside the history (runs/<run>.lock),
// taken before its start line is written and let go of after its end line. A "started" line
// with no "ended" line of the same run is a run still going while that lock is held, and
// otherwise a run that went away while it was writing: the printer may hold part of the new
// tables, and an update mends it. Lines without "event" are of an older release, and are each
// the end of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/process_lock.h"
#include "platform/system/types.h"
#include "update/run_endings.h"

// The fields of a line, by the names that readers of the history know them by.
namespace history_field {
inline constexpr const char* kTime = "time";
inline constexpr const char* kEvent = "event";
inline constexpr const char* kRun = "run";
inline constexpr const char* kProgram = "program";
inline constexpr const char* kCommand = "command";
inline constexpr const char* kId = "id";
inline constexpr const char* kBefore = "before";
inline constexpr const char* kAfter = "after";
inline constexpr const char* kMessageId = "message_id";
inline constexpr const char* kOutcome = "outcome";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kWritten = "written";
inline constexpr const char* kExitStatus = "exit_status";
inline constexpr const char* kElapsedMs = "elapsed_ms";
// The version of the program that wrote the line; absent from lines of 1.0.0.
inline constexpr const char* kVersion = "version";
}  // namespace history_field

// The values of "event".
inline constexpr const char* kEventStarted = "started";
inline constexpr const char* kEventEnded = "ended";

struct HistoryEntry {
    // ISO 8601, UTC.
    std::string time;
    // kEventStarted or kEventEnded.
    std::string event = kEventEnded;
    // The same in the start and the end of one run, and in no other run's lines.
    std::string run;
    std::string program;
    // "update" or "check".
    std::string command;
    // The printer's identifier; none when the device library gives none or no printer was
    // reached.
    std::optional<std::string> id;
    std::optional<std::string> before;
    std::optional<std::string> after;
    // 0: the run ended without a catalogue message, or has not ended.
    UINT messageId = 0;
    // The name of the ending; none in a start.
    std::optional<std::string> outcome;
    // The reason given with the message, as the update gave it.
    std::string detail;
    bool written = false;
    // None in a start.
    std::optional<int> exitStatus;
    std::int64_t elapsedMs = 0;
};

struct UpdateReport;

// A new run identifier, unlike any other run's: random, with the time as a fallback.
std::string NewRunId();

// The start of an update about to write its first data frame, as its report reads then: the
// version before. The caller adds the program, the printer and the run.
HistoryEntry EntryOfStart(const char* command, const UpdateReport& report);

// The entry of one run that has just ended as its report says: the names as the run leaves
// them, its message, its reason, whether it wrote, the name and the exit status of its
// ending (for an interruption, with the signal's number). Both programs make their lines
// with it; the caller adds the program, the printer, the run and the elapsed time.
HistoryEntry EntryOfRun(const char* command, const UpdateReport& report, int signalNumber = 0);

// One run's lines as a program writes them: the same program, printer and run identifier
// in its start and its end. False, with the reason in error, when a line could not be
// written; the run itself is not affected.
class RunHistory {
  public:
    RunHistory(std::string program, std::string command, std::optional<std::string> id);

    bool RecordStart(const UpdateReport& report, std::string& error);
    bool RecordEnd(const UpdateReport& report, int signalNumber, std::int64_t elapsedMs,
                   std::string& error);

    const std::string& Run() const { return run; }
    const std::optional<std::string>& Id() const { return id; }

  private:
    bool Append(HistoryEntry entry, std::string& error) const;

    std::string program;
    // Held from just before the start line to just after the end line.
    ProcessLock runLock;
    std::string command;
    std::optional<std::string> id;
    std::string run;
};

// The history grows to this size, and then loses its oldest lines.
inline constexpr std::uintmax_t kHistoryMaxBytes = 1024 * 1024;

// The entry as one line of JSON with its line break. Its texts are written as every JSON of
// the programs writes them (platform/text/json_text.h), so that a name read from a printer always
// makes a valid line and a printer's identifier reads the same here as in the summaries.
std::string HistoryLine(const HistoryEntry& entry);

// Where the history lives: <state directory>/hlr7300-lut-update/history.jsonl; empty when
// the user has no state directory.
std::string HistoryPath();

// Why there is no history of the user's own to write or read, when HistoryPath is empty.
inline constexpr const char* kNoPlaceForHistory = "there is no home directory to keep it in";

// Where the runs of the history at that path keep their locks: runs/ beside it.
std::string RunLockDirectory(const std::string& historyPath);

// What a start line with no end line in the history at that path is: Running while its run
// holds its lock, otherwise WentAwayWhileWriting (also when the lock cannot be looked at, so
// that a printer that may be half written is never passed over). The lock file of a run that
// has gone is taken away when removeWhenGone says so (the history's own user only). Never
// waits, and never asks the printer.
RunEnding StateOfUnendedRun(const std::string& historyPath, const std::string& run,
                            bool removeWhenGone);

// Appends the entry to the history, stamped with the current time when it has none. False,
// with the reason in error, when it could not be written; the run itself is not affected.
bool AppendToHistory(HistoryEntry entry, std::string& error);
