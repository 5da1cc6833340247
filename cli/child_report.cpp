/*
 * Turns what a child process left behind, its standard output and the way it ended, into a
 * RunReport for the parent. ReportOfChild tries three sources in order: a JSON summary on the last
 * line, a start announcement on some line, and at last the bare ending. The order decides what is
 * said of the printer: a summary speaks for itself, an announcement alone means that the printer
 * may have been written, and neither means a plain failure. StartAnnouncement writes the line that
 * AnnouncedStart later looks for.
 */
#include "cli/child_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

#include "cli/history_runs.h"
#include "platform/text/json_object.h"
#include "update/run_endings.h"
#include "update/update_history.h"

namespace {

namespace field = summary_field;

// A key that is missing, null or of another type gives none, so that none stays apart from an
// empty string, which is kept.
std::optional<std::string> TextOrNone(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::vector<SegmentNames> SegmentsOf(const QJsonArray& array) {
    std::vector<SegmentNames> segments;
    for (const QJsonValue& value : array) {
        // toObject gives an empty object for an element that is none, so such an element still
        // yields an entry, with 0, empty names and false.
        const QJsonObject segment = value.toObject();
        segments.push_back({segment[field::kSegment].toInt(),
                            segment[field::kHeld].toString().toStdString(),
                            segment[field::kExpected].toString().toStdString(),
                            segment[field::kCompared].toBool()});
    }
    return segments;
}

// The last line of the text that holds anything.
std::string LastLine(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') {
        --end;
    }
    // The search starts on the line's last character, at end - 1. For "ab\ncd\n" end is 5, begin
    // is 2 and "cd" is returned. Without an earlier newline begin is npos and begin + 1 wraps to
    // 0, so the length is end itself.
    const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

// The object of a start announcement among the lines of the text; none when there is none.
std::optional<QJsonObject> AnnouncedStart(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line that is not JSON gives a document without an object and is passed over, so other
        // output before the announcement does not hide it.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (document.isObject() && IsRunStart(document.object())) {
            return document.object();
        }
    }
    return std::nullopt;
}

std::string HowItEnded(const ChildEnding& ending) {
    return ending.exited              ? "with status " + std::to_string(ending.exitStatus)
           : ending.signalNumber != 0 ? "by signal " + std::to_string(ending.signalNumber)
                                      : "in a way not known";
}

// Used only after AnnouncedStart found nothing, which is what the words about the printer not
// being written rest on.
std::string EndWithoutSummary(const ChildEnding& ending) {
    if (!ending.startError.empty()) {
        return "its run could not be started: " + ending.startError;
    }
    return "its run ended " + HowItEnded(ending) +
           " without a summary, before it began writing: the printer was not written";
}

}  // namespace

std::string StartAnnouncement(const std::string& run, const std::optional<std::string>& before) {
    JsonObject object;
    object.Text(history_field::kEvent, std::string_view(kEventStarted));
    object.Text(history_field::kRun, run);
    object.MaybeText(history_field::kBefore, before);
    return object.Written() + '\n';
}

namespace {

// The report of a run that announced its start and then ended without a summary.
RunReport WentAwayWhileWriting(const std::string& command, const std::string& id,
                               const ChildEnding& ending, const QJsonObject& start) {
    const EndingRow& row = RowOf(RunEnding::WentAwayWhileWriting);
    UpdateReport update =
        ReportOfEnding(row.ending, 0,
                       "its run ended " + HowItEnded(ending) +
                           " without a summary after it began writing: " + row.advice);
    update.before = TextOrNone(start[history_field::kBefore]);
    RunReport report = ReportOfRun(command, id, update);
    report.written = Written::Maybe;
    return report;
}

}  // namespace

bool ReadRunReport(const std::string& json, RunReport& report) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    const EndingRow* row = FindRowNamed(object[field::kOutcome].toString().toStdString());
    const QJsonValue status = object[field::kExitStatus];
    // A missing exit status is undefined, neither number nor null, and so is refused. The checks
    // stand before the first assignment: a refused text leaves report as it was.
    if (row == nullptr || !object[field::kCommand].isString() ||
        !(status.isDouble() || status.isNull())) {
        return false;
    }
    report.command = object[field::kCommand].toString().toStdString();
    report.id = TextOrNone(object[field::kId]);
    report.ending = row->ending;
    report.outcome = row->name;
    report.exitStatus = status.isNull() ? kNoExitStatus : status.toInt();
    report.ok = object[field::kOk].toBool();
    report.messageId = static_cast<UINT>(object[field::kMessageId].toInteger());
    report.message = object[field::kMessage].toString().toStdString();
    report.detail = object[field::kDetail].toString().toStdString();
    report.before = TextOrNone(object[field::kBefore]);
    report.after = TextOrNone(object[field::kAfter]);
    report.elapsedMs = object[field::kElapsedMs].toInteger();
    // The value is either a text or a boolean. toString gives an empty string for a boolean, so
    // the text can be tested first.
    report.written = object[field::kWritten].toString() == kMaybeWritten ? Written::Maybe
                     : object[field::kWritten].toBool()                  ? Written::Yes
                                                                         : Written::No;
    if (object[field::kUpdateNeeded].isBool()) {
        report.updateNeeded = object[field::kUpdateNeeded].toBool();
    }
    report.segments = SegmentsOf(object[field::kSegments].toArray());
    return true;
}

RunReport ReportOfChild(const std::string& command, const std::string& id,
                        const ChildEnding& ending) {
    RunReport report;
    // A start announcement on the last line is not taken for a summary: it has no exit status, so
    // ReadRunReport refuses it and the search for the announcement follows.
    if (ending.startError.empty() && ReadRunReport(LastLine(ending.output), report)) {
        // The printer is the one the child was given, whatever the summary calls it.
        report.id = id;
        return report;
    }
    if (const std::optional<QJsonObject> start = AnnouncedStart(ending.output)) {
        return WentAwayWhileWriting(command, id, ending, *start);
    }
    // No message: the child never showed one.
    return ReportOfRun(command, id,
                       ReportOfEnding(RunEnding::Failed, 0, EndWithoutSummary(ending)));
}
