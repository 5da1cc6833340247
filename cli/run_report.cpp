#include "cli/run_report.h"

#include "platform/system/resources.h"
#include "platform/text/json_object.h"

namespace {

JsonObject& TextOrNull(JsonObject& object, const std::string& name, const std::string& text) {
    return text.empty() ? object.Null(name) : object.Text(name, text);
}

JsonObject ObjectOf(const RunReport& report) {
    JsonObject object;
    object.Text("command", report.command);
    object.MaybeText("id", report.id);
    object.Text("outcome", report.outcome);
    if (report.exitStatus == kNoExitStatus) {
        object.Null("exit_status");
    } else {
        object.Number("exit_status", report.exitStatus);
    }
    object.Bool("ok", report.ok);
    if (report.messageId != 0) {
        object.Number("message_id", report.messageId);
    } else {
        object.Null("message_id");
    }
    TextOrNull(object, "message", report.message);
    object.Text("detail", report.detail);
    object.MaybeText("before", report.before);
    object.MaybeText("after", report.after);
    object.Number("elapsed_ms", report.elapsedMs);
    if (report.written == Written::Maybe) {
        object.Text("written", std::string_view(kMaybeWritten));
    } else {
        object.Bool("written", report.written == Written::Yes);
    }
    if (report.command == "check") {
        object.Bool("update_needed", report.updateNeeded);
        std::vector<JsonObject> segments;
        for (const SegmentNames& names : report.segments) {
            JsonObject& segment = segments.emplace_back();
            segment.Number("segment", names.segment);
            segment.Text("held", names.held);
            TextOrNull(segment, "expected", names.expected);
            segment.Bool("compared", names.compared);
        }
        object.Array("segments", segments);
    }
    return object;
}

}  // namespace

RunReport ReportOfRun(const std::string& command, const std::optional<std::string>& id,
                      const UpdateReport& update, int signalNumber, const std::string& text) {
    const EndingRow& row = RowOf(update.ending);
    RunReport report;
    report.command = command;
    report.id = id;
    report.ending = update.ending;
    report.outcome = row.name;
    report.exitStatus = ExitStatusOf(update.ending, command, signalNumber);
    report.ok = row.success;
    report.messageId = update.messageId;
    report.message = update.messageId != 0 ? LoadCatalogueText(update.messageId) : text;
    report.detail = update.detail;
    report.before = update.before;
    report.after = update.after;
    report.written = update.written ? Written::Yes : Written::No;
    return report;
}

RunReport ReportOfPrinterNotBegun(const std::string& command, const std::string& id) {
    const EndingRow& row = RowOf(RunEnding::NotBegun);
    RunReport report = ReportOfRun(command, id, ReportOfEnding(RunEnding::NotBegun));
    report.detail = std::string("a stop came before its run began: ") + row.advice;
    return report;
}

int StatusOfEvery(const std::string& command, const std::vector<RunReport>& results) {
    bool updateNeeded = false;
    bool nothingDone = !results.empty();
    for (const RunReport& report : results) {
        if (!RowOf(report.ending).success) {
            // A run that went away has no status of its own: its exchange with the printer
            // failed.
            return report.exitStatus == kNoExitStatus ? ExitStatusOf(RunEnding::Failed, command)
                                                      : report.exitStatus;
        }
        updateNeeded = updateNeeded || report.ending == RunEnding::UpdateNeeded;
        nothingDone = nothingDone && report.ending == RunEnding::UpToDate;
    }
    if (updateNeeded) {
        return ExitStatusOf(RunEnding::UpdateNeeded, command);
    }
    // As for one printer: an update that found every printer current did nothing, and a
    // check that found them so found what it hoped for.
    return ExitStatusOf(nothingDone ? RunEnding::UpToDate : RunEnding::Updated, command);
}

std::string ToJson(const RunReport& report) {
    return ObjectOf(report).Written() + '\n';
}

std::string ToJson(const AllReport& report) {
    JsonObject object;
    object.Text("command", report.command);
    object.Bool("all", true);
    object.Number("exit_status", report.exitStatus);
    object.Bool("ok", report.ok);
    object.Number("elapsed_ms", report.elapsedMs);
    object.Text("detail", report.detail);
    std::vector<JsonObject> results;
    for (const RunReport& result : report.results) {
        results.push_back(ObjectOf(result));
    }
    object.Array("results", results);
    return object.Written() + '\n';
}
