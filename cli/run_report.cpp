/*
 * Turns the ending of an update into a report, folds the reports of several printers into one exit
 * status, and writes either kind as one line of JSON. ReportOfRun takes the outcome name and
 * success from the ending's row, and both ToJson functions build on ObjectOf, so an entry in the
 * results of --all has the same fields as the summary of a single run. Nothing is kept between
 * calls.
 */
#include "cli/run_report.h"

#include "platform/system/resources.h"
#include "platform/text/json_object.h"

namespace {

namespace field = summary_field;

// Empty text becomes null, so a reader can tell an absent value by its type. The detail field does
// not go through here and stays an empty string.
JsonObject& TextOrNull(JsonObject& object, const std::string& name, const std::string& text) {
    return text.empty() ? object.Null(name) : object.Text(name, text);
}

JsonObject ObjectOf(const RunReport& report) {
    JsonObject object;
    object.Text(field::kCommand, report.command);
    object.MaybeText(field::kId, report.id);
    object.Text(field::kOutcome, report.outcome);
    // kNoExitStatus marks a run that left no status of its own; it is written as null, so that a
    // script does not take the marker for a real status.
    object.MaybeNumber(field::kExitStatus, report.exitStatus == kNoExitStatus
                                               ? std::nullopt
                                               : std::optional<std::int64_t>(report.exitStatus));
    object.Bool(field::kOk, report.ok);
    object.MaybeNumber(field::kMessageId, MessageIdOrNone(report.messageId));
    TextOrNull(object, field::kMessage, report.message);
    object.Text(field::kDetail, report.detail);
    object.MaybeText(field::kBefore, report.before);
    object.MaybeText(field::kAfter, report.after);
    object.Number(field::kElapsedMs, report.elapsedMs);
    // This field changes type: the string "maybe" when the outcome is unknown, otherwise a plain
    // true or false.
    if (report.written == Written::Maybe) {
        object.Text(field::kWritten, std::string_view(kMaybeWritten));
    } else {
        object.Bool(field::kWritten, report.written == Written::Yes);
    }
    // An update leaves both fields out. A check that ended before reading the versions still has
    // them, as null and an empty array.
    if (report.command == "check") {
        object.Bool(field::kUpdateNeeded, report.updateNeeded);
        std::vector<JsonObject> segments;
        for (const SegmentNames& names : report.segments) {
            JsonObject& segment = segments.emplace_back();
            segment.Number(field::kSegment, names.segment);
            segment.Text(field::kHeld, names.held);
            TextOrNull(segment, field::kExpected, names.expected);
            segment.Bool(field::kCompared, names.compared);
        }
        object.Array(field::kSegments, segments);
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
    // A message identifier wins over text, which is then dropped.
    report.message = update.messageId != 0 ? LoadCatalogueText(update.messageId) : text;
    report.detail = update.detail;
    report.before = update.before;
    report.after = update.after;
    // Gives Yes or No only; Maybe has to be set by whoever knows just the start of a run.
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
    // Starts false for an empty list, which therefore gets the status of Updated rather than that
    // of UpToDate.
    bool nothingDone = !results.empty();
    for (const RunReport& report : results) {
        // The first failure in list order decides, whatever the others found: UpdateNeeded,
        // Failed, UpToDate gives the status of the Failed run.
        if (!RowOf(report.ending).success) {
            // A run that went away has no status of its own: its exchange with the printer
            // failed.
            return report.exitStatus == kNoExitStatus ? ExitStatusOf(RunEnding::Failed, command)
                                                      : report.exitStatus;
        }
        updateNeeded = updateNeeded || report.ending == RunEnding::UpdateNeeded;
        // One printer that was not already current clears this for good: UpToDate then Updated
        // ends as Updated.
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
    object.Text(field::kCommand, report.command);
    object.Bool(field::kAll, true);
    object.Number(field::kExitStatus, report.exitStatus);
    object.Bool(field::kOk, report.ok);
    object.Number(field::kElapsedMs, report.elapsedMs);
    object.Text(field::kDetail, report.detail);
    std::vector<JsonObject> results;
    for (const RunReport& result : report.results) {
        results.push_back(ObjectOf(result));
    }
    object.Array(field::kResults, results);
    return object.Written() + '\n';
}
