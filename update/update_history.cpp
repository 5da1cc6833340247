#include "update/update_history.h"

#include "platform/json_text.h"
#include "platform/line_log.h"
#include "platform/user_directories.h"
#include "platform/utc_time.h"
#include "update/update_report.h"

namespace {

void AppendField(std::string& out, const char* name) {
    if (out.size() > 1) {
        out += ',';
    }
    AppendJsonString(out, name);
    out += ':';
}

void AppendText(std::string& out, const char* name, const std::optional<std::string>& text) {
    AppendField(out, name);
    if (text) {
        AppendJsonString(out, *text);
    } else {
        out += "null";
    }
}

}  // namespace

std::string HistoryLine(const HistoryEntry& entry) {
    namespace field = history_field;
    std::string line = "{";
    AppendText(line, field::kTime, entry.time);
    AppendText(line, field::kProgram, entry.program);
    AppendText(line, field::kCommand, entry.command);
    AppendText(line, field::kId, entry.id);
    AppendText(line, field::kBefore, entry.before);
    AppendText(line, field::kAfter, entry.after);
    AppendField(line, field::kMessageId);
    line += entry.messageId != 0 ? std::to_string(entry.messageId) : "null";
    AppendText(line, field::kOutcome, entry.outcome);
    AppendField(line, field::kElapsedMs);
    line += std::to_string(entry.elapsedMs);
    line += "}\n";
    return line;
}

HistoryEntry EntryOfRun(const char* command, const UpdateReport& report) {
    HistoryEntry entry;
    entry.command = command;
    entry.before = report.before;
    entry.after = report.after;
    entry.messageId = report.messageId;
    entry.outcome = RowOf(report.ending).name;
    return entry;
}

std::string HistoryPath() {
    const std::string state = UserStateDirectory();
    return state.empty() ? std::string() : state + "/hlr7300-lut-update/history.jsonl";
}

bool AppendToHistory(HistoryEntry entry, std::string& error) {
    const std::string path = HistoryPath();
    if (path.empty()) {
        error = "there is no home directory to keep it in";
        return false;
    }
    if (entry.time.empty()) {
        entry.time = CurrentUtcTime();
    }
    return AppendLogLine(path, HistoryLine(entry), kHistoryMaxBytes, error);
}
