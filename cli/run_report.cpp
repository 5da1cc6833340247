#include "cli/run_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "cli/console_output.h"
#include "cli/json_text.h"
#include "platform/resources.h"

namespace {

QJsonValue EmptyAsNull(const std::string& text) {
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

QJsonObject ObjectOf(const RunReport& report) {
    QJsonObject object;
    object["command"] = QString::fromStdString(report.command);
    object["id"] = TextOrNull(report.id);
    object["outcome"] = QString::fromStdString(report.outcome);
    object["exit_status"] = report.exitStatus;
    object["ok"] = report.ok;
    object["message_id"] = report.messageId != 0 ? QJsonValue(static_cast<qint64>(report.messageId))
                                                 : QJsonValue(QJsonValue::Null);
    object["message"] = EmptyAsNull(report.message);
    object["detail"] = QString::fromStdString(report.detail);
    object["before"] = TextOrNull(report.before);
    object["after"] = TextOrNull(report.after);
    object["elapsed_ms"] = static_cast<qint64>(report.elapsedMs);
    object["written"] = report.written;
    if (report.command == "check") {
        object["update_needed"] =
            report.updateNeeded ? QJsonValue(*report.updateNeeded) : QJsonValue(QJsonValue::Null);
        QJsonArray segments;
        for (const SegmentNames& names : report.segments) {
            QJsonObject segment;
            segment["segment"] = names.segment;
            segment["held"] = QString::fromStdString(names.held);
            segment["expected"] = EmptyAsNull(names.expected);
            segment["compared"] = names.compared;
            segments.append(segment);
        }
        object["segments"] = segments;
    }
    return object;
}

std::string OneLine(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n';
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
    report.detail = PrintableText(update.detail);
    report.before = update.before;
    report.after = update.after;
    report.written = update.written;
    return report;
}

int StatusOfEvery(const std::string& command, const std::vector<RunReport>& results) {
    bool updateNeeded = false;
    for (const RunReport& report : results) {
        if (!RowOf(report.ending).success) {
            return report.exitStatus;
        }
        updateNeeded = updateNeeded || report.ending == RunEnding::UpdateNeeded;
    }
    return ExitStatusOf(updateNeeded ? RunEnding::UpdateNeeded : RunEnding::Updated, command);
}

std::string ToJson(const RunReport& report) {
    return OneLine(ObjectOf(report));
}

std::string ToJson(const AllReport& report) {
    QJsonObject object;
    object["command"] = QString::fromStdString(report.command);
    object["all"] = true;
    object["exit_status"] = report.exitStatus;
    object["ok"] = report.ok;
    object["elapsed_ms"] = static_cast<qint64>(report.elapsedMs);
    QJsonArray results;
    for (const RunReport& result : report.results) {
        results.append(ObjectOf(result));
    }
    object["results"] = results;
    return OneLine(object);
}
