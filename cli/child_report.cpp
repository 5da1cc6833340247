/*
 * Turns what a finished child run left behind into a report for its parent. ReportOfChild hands
 * the last line of the child's output to ReadRunReport, and falls back on a failure worded by
 * EndWithoutSummary when the child did not start or that line is no summary. A summary that can be
 * read outranks the child's own exit status, which is used only in the wording of the fallback.
 */
#include "cli/child_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "update/run_endings.h"

namespace {

std::optional<std::string> TextOrNone(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// The braces fill the fields by position: held and expected are both text, so swapping them would
// still compile.
std::vector<SegmentNames> SegmentsOf(const QJsonArray& array) {
    std::vector<SegmentNames> segments;
    for (const QJsonValue& value : array) {
        const QJsonObject segment = value.toObject();
        segments.push_back({segment["segment"].toInt(), segment["held"].toString().toStdString(),
                            segment["expected"].toString().toStdString(),
                            segment["compared"].toBool()});
    }
    return segments;
}

// The last line of the text that holds anything.
std::string LastLine(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') {
        --end;
    }
    // Where no newline is found, begin is npos and begin + 1 wraps to 0, so the length is end. For
    // "a\nb\n" end drops from 4 to 3, begin is 1, and one character from 2 on is "b".
    const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

std::string EndWithoutSummary(const ChildEnding& ending) {
    if (!ending.startError.empty()) {
        return "its run could not be started: " + ending.startError;
    }
    const std::string how = ending.exited ? "with status " + std::to_string(ending.exitStatus)
                            : ending.signalNumber != 0
                                ? "by signal " + std::to_string(ending.signalNumber)
                                : "in a way not known";
    return "its run ended " + how +
           " without a summary: whether the printer was written is not known";
}

}  // namespace

bool ReadRunReport(const std::string& json, RunReport& report) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    const EndingRow* row = FindRowNamed(object["outcome"].toString().toStdString());
    // These three keys are required, and they are checked before the report is touched, so a false
    // return leaves it as it was. Other keys may be missing and then read as 0, false or empty.
    if (row == nullptr || !object["command"].isString() || !object["exit_status"].isDouble()) {
        return false;
    }
    report.command = object["command"].toString().toStdString();
    report.id = TextOrNone(object["id"]);
    report.ending = row->ending;
    report.outcome = row->name;
    report.exitStatus = object["exit_status"].toInt();
    report.ok = object["ok"].toBool();
    report.messageId = static_cast<UINT>(object["message_id"].toInteger());
    report.message = object["message"].toString().toStdString();
    report.detail = object["detail"].toString().toStdString();
    report.before = TextOrNone(object["before"]);
    report.after = TextOrNone(object["after"]);
    report.elapsedMs = object["elapsed_ms"].toInteger();
    report.written = object["written"].toBool();
    // A missing or null value leaves updateNeeded as the caller had it, so pass a fresh report.
    if (object["update_needed"].isBool()) {
        report.updateNeeded = object["update_needed"].toBool();
    }
    report.segments = SegmentsOf(object["segments"].toArray());
    return true;
}

RunReport ReportOfChild(const std::string& command, const std::string& id,
                        const ChildEnding& ending) {
    RunReport report;
    if (ending.startError.empty() && ReadRunReport(LastLine(ending.output), report)) {
        // The printer is the one the child was given, whatever the summary calls it.
        report.id = id;
        return report;
    }
    // No message: the child never showed one.
    return ReportOfRun(command, id,
                       ReportOfEnding(RunEnding::Failed, 0, EndWithoutSummary(ending)));
}
