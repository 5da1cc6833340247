#include "cli/metrics_command.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/history_runs.h"
#include "cli/printer_id.h"
#include "platform/line_log.h"
#include "platform/replaced_file.h"
#include "update/printer_survey.h"
#include "update/update_history.h"

namespace {

std::string StateOf(const ListedPrinter& printer) {
    if (!printer.opened) {
        return printer.inUse ? "in_use" : "unreachable";
    }
    return printer.survey.state ? PrinterStateName(*printer.survey.state) : "unknown";
}

// The printer and the update that an entry records; false for an entry that is no update
// with a printer and a time. A start that no end follows is a run that went away while it
// wrote.
bool UpdateOfEntry(const QJsonObject& entry, bool unfinished, std::string& id, LastUpdate& update) {
    if (entry.value(history_field::kCommand).toString() != "update" ||
        !entry.value(history_field::kId).isString() || (IsRunStart(entry) && !unfinished)) {
        return false;
    }
    const QDateTime time =
        QDateTime::fromString(entry.value(history_field::kTime).toString(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        return false;
    }
    id = entry.value(history_field::kId).toString().toStdString();
    update.time = static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
    update.outcome = unfinished ? kUnfinishedOutcome
                                : entry.value(history_field::kOutcome).toString().toStdString();
    return true;
}

}  // namespace

std::vector<PrinterMetrics> MetricsOfPrinters(const std::vector<ListedPrinter>& printers,
                                              const std::vector<std::string>& historyLines) {
    std::vector<PrinterMetrics> metrics;
    for (const ListedPrinter& printer : printers) {
        PrinterMetrics& entry = metrics.emplace_back();
        entry.id = printer.id;
        entry.backend = BackendOf(printer.id);
        entry.state = StateOf(printer);
        entry.lutHeld = printer.survey.firstName;
        entry.updateNeeded = printer.survey.updateNeeded;
    }
    std::vector<QJsonObject> entries;
    for (const std::string& line : historyLines) {
        if (QJsonObject entry; ParseHistoryEntry(line, entry)) {
            entries.push_back(entry);
        }
    }
    const std::vector<bool> unfinished = UnfinishedStarts(entries);
    // The history is oldest first: the last update of a printer is its last.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        std::string id;
        LastUpdate update;
        if (!UpdateOfEntry(entries[index], unfinished[index], id, update)) {
            continue;
        }
        for (PrinterMetrics& entry : metrics) {
            if (SamePrinter(id, entry.id)) {
                entry.lastUpdate = update;
            }
        }
    }
    return metrics;
}

int WriteMetrics(const std::vector<ListedPrinter>& printers, const std::string& outputPath,
                 std::FILE* out, ConsoleOutput& messages) {
    std::vector<std::string> lines;
    std::string problem;
    const std::string historyPath = HistoryPath();
    if (historyPath.empty()) {
        problem = "there is no home directory to keep it in";
    }
    if (!problem.empty() || !ReadLogLines(historyPath, lines, problem)) {
        messages.Line(
            std::string(kConsoleProgramName) +
                ": the history cannot be read, so the last updates are left out: " + problem,
            Importance::Failure);
        lines.clear();
    }
    const std::string text = MetricsText(MetricsOfPrinters(printers, lines));
    if (outputPath.empty()) {
        std::fputs(text.c_str(), out);
        return std::fflush(out) == EOF || std::ferror(out) != 0 ? kExitOutputFailed : 0;
    }
    // The collector runs as a user of its own: the file is for everyone to read, whatever the
    // umask of the timer's service.
    if (std::string error; !ReplaceFile(outputPath, text, 0644, error)) {
        messages.Line(std::string(kConsoleProgramName) + ": cannot write " +
                          PrintableText(outputPath) + ": " + error,
                      Importance::Failure);
        return kExitOutputFailed;
    }
    return 0;
}
