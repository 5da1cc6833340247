#include "update/update_history.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "lut_version.h"
#include "platform/system/line_log.h"
#include "platform/system/user_directories.h"
#include "platform/text/json_object.h"
#include "platform/text/utc_time.h"
#include "update/update_report.h"

std::string HistoryLine(const HistoryEntry& entry) {
    namespace field = history_field;
    // In the order a reader of the file meets them: when, which run, which printer, how it
    // ended.
    JsonObject line(JsonObject::Order::AsGiven);
    line.Text(field::kTime, entry.time);
    line.Text(field::kEvent, entry.event);
    line.Text(field::kRun, entry.run);
    line.Text(field::kProgram, entry.program);
    line.Text(field::kCommand, entry.command);
    line.MaybeText(field::kId, entry.id);
    line.MaybeText(field::kBefore, entry.before);
    line.MaybeText(field::kAfter, entry.after);
    line.MaybeNumber(field::kMessageId, MessageIdOrNone(entry.messageId));
    line.MaybeText(field::kOutcome, entry.outcome);
    line.Text(field::kDetail, entry.detail);
    line.Bool(field::kWritten, entry.written);
    line.MaybeNumber(field::kExitStatus, entry.exitStatus);
    line.Number(field::kElapsedMs, entry.elapsedMs);
    line.Text(field::kVersion, LUT_VERSION);
    return line.Written() + '\n';
}

std::string NewRunId() {
    unsigned char bytes[8] = {};
    bool random = false;
    if (std::FILE* source = std::fopen("/dev/urandom", "rbe")) {
        // A short read counts as a failure, and the clock value then replaces all eight bytes.
        random = std::fread(bytes, 1, sizeof(bytes), source) == sizeof(bytes);
        std::fclose(source);
    }
    if (!random) {
        // Two runs of the same printer do not start within the same nanosecond.
        const auto now =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        std::memcpy(bytes, &now, sizeof(bytes));
    }
    std::string id;
    for (const unsigned char byte : bytes) {
        // Two digits and the terminating null; the eight bytes make 16 characters, 0x0a giving
        // "0a".
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        id += hex;
    }
    return id;
}

HistoryEntry EntryOfStart(const char* command, const UpdateReport& report) {
    HistoryEntry entry;
    entry.event = kEventStarted;
    entry.command = command;
    entry.before = report.before;
    entry.detail = report.detail;
    entry.written = report.written;
    return entry;
}

HistoryEntry EntryOfRun(const char* command, const UpdateReport& report, int signalNumber) {
    HistoryEntry entry;
    entry.command = command;
    entry.before = report.before;
    entry.after = report.after;
    entry.messageId = report.messageId;
    entry.outcome = RowOf(report.ending).name;
    entry.detail = report.detail;
    entry.written = report.written;
    // The command matters: UpToDate gives 0 for check but 1 for update. Interrupted with signal 2
    // gives 130.
    entry.exitStatus = ExitStatusOf(report.ending, command, signalNumber);
    return entry;
}

// The run identifier is made once, here, so each run needs its own object, used for both its start
// and its end.
RunHistory::RunHistory(std::string program, std::string command, std::optional<std::string> id)
    : program(std::move(program)),
      command(std::move(command)),
      id(std::move(id)),
      run(NewRunId()) {}

bool RunHistory::RecordStart(const UpdateReport& report, std::string& error) {
    const std::string path = HistoryPath();
    std::string lockError;
    if (!path.empty()) {
        // Locks that runs which went away left behind go first, so that none accumulate even
        // when their start lines have been trimmed off the history.
        RemoveFreeProcessLocks(RunLockDirectory(path));
        runLock.Take(RunLockDirectory(path), run, lockError);
    }
    // The start line goes in even without the lock: a reader then takes the run for gone,
    // which is the safe side for a printer that is about to be written.
    if (!Append(EntryOfStart(command.c_str(), report), error)) {
        return false;
    }
    if (!lockError.empty()) {
        error = "the run's lock cannot be taken, so readers take it for gone: " + lockError;
        return false;
    }
    return true;
}

bool RunHistory::RecordEnd(const UpdateReport& report, int signalNumber, std::int64_t elapsedMs,
                           std::string& error) {
    HistoryEntry entry = EntryOfRun(command.c_str(), report, signalNumber);
    entry.elapsedMs = elapsedMs;
    const bool appended = Append(std::move(entry), error);
    // After the end line, so that a reader never finds the start alone with the lock free.
    runLock.Release();
    return appended;
}

bool RunHistory::Append(HistoryEntry entry, std::string& error) const {
    entry.program = program;
    entry.id = id;
    entry.run = run;
    return AppendToHistory(std::move(entry), error);
}

std::string HistoryPath() {
    const std::string state = UserStateDirectory();
    // Without a state directory the path stays empty; adding the suffix would name a place under
    // the root.
    return state.empty() ? std::string() : state + "/hlr7300-lut-update/history.jsonl";
}

std::string RunLockDirectory(const std::string& historyPath) {
    const std::size_t slash = historyPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : historyPath.substr(0, slash)) + "/runs";
}

RunEnding StateOfUnendedRun(const std::string& historyPath, const std::string& run,
                            bool removeWhenGone) {
    return ProbeProcessLock(RunLockDirectory(historyPath), run, removeWhenGone) ==
                   ProcessLockState::Held
               ? RunEnding::Running
               : RunEnding::WentAwayWhileWriting;
}

bool AppendToHistory(HistoryEntry entry, std::string& error) {
    const std::string path = HistoryPath();
    if (path.empty()) {
        error = kNoPlaceForHistory;
        return false;
    }
    if (entry.time.empty()) {
        entry.time = CurrentUtcTime();
    }
    return AppendLogLine(path, HistoryLine(entry), kHistoryMaxBytes, error);
}
