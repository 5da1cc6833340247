/*
 * Joins what was found of the listed printers with what the histories remember of them, and writes
 * the result as metrics. ReadPrinterMetrics makes one entry per printer, then lends that vector to
 * a PrinterUpdates, whose Entry and Unended the history pass calls to fill in the same entries.
 * WriteMetrics takes the finished read and does no reading itself. A history that cannot be read
 * does not end the work: it becomes a message and, at the end, an exit status.
 */
#include "cli/metrics_command.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/history_runs.h"
#include "cli/printer_id.h"
#include "platform/system/line_log.h"
#include "platform/system/replaced_file.h"
#include "update/printer_survey.h"
#include "update/update_history.h"

namespace {

// The result has to be spelt as in kMetricStates: a state that matches none of them would give the
// printer 0 in every state series.
std::string StateOf(const ListedPrinter& printer) {
    if (!printer.opened) {
        return printer.inUse ? RowOf(RunEnding::InUse).name : "unreachable";
    }
    return printer.survey.state ? PrinterStateName(*printer.survey.state) : "unknown";
}

// The place of that ending in kRefusedEndings; none when it is not refused.
std::optional<std::size_t> RefusedIndex(RunEnding ending) {
    // The index also serves PrinterMetrics::refused, which has its size and order from the same
    // array.
    for (std::size_t index = 0; index < std::size(kRefusedEndings); ++index) {
        if (kRefusedEndings[index] == ending) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<PrinterMetrics> MetricsOfPrinters(const std::vector<ListedPrinter>& printers) {
    std::vector<PrinterMetrics> metrics;
    for (const ListedPrinter& printer : printers) {
        // The last update, the last success and the refusals keep their defaults here (none, none
        // and zeros) until the pass fills them in.
        PrinterMetrics& entry = metrics.emplace_back();
        entry.id = printer.id;
        entry.backend = BackendOf(printer.id);
        entry.state = StateOf(printer);
        entry.lutHeld = printer.survey.firstName;
        entry.updateNeeded = printer.survey.updateNeeded;
    }
    return metrics;
}

// Sets id and time only when the result is true; callers must not use them otherwise.
bool PrinterUpdates::UpdateOf(const QJsonObject& entry, std::string& id, double& time) {
    if (entry.value(history_field::kCommand).toString() != "update" ||
        !entry.value(history_field::kId).isString()) {
        return false;
    }
    const QDateTime when =
        QDateTime::fromString(entry.value(history_field::kTime).toString(), Qt::ISODateWithMs);
    // The reader has only checked that the time is a string, so a text that is no date gets this
    // far.
    if (!when.isValid()) {
        return false;
    }
    id = entry.value(history_field::kId).toString().toStdString();
    // Milliseconds become seconds with a fraction: 1700000000123 gives 1700000000.123.
    time = static_cast<double>(when.toMSecsSinceEpoch()) / 1000.0;
    return true;
}

void PrinterUpdates::Entry(const QJsonObject& entry, const std::string&) {
    std::string id;
    double time = 0;
    // A start is counted by its end, or, with none, once its file is read (Unended).
    if (IsRunStart(entry) || !UpdateOf(entry, id, time)) {
        return;
    }
    const std::string outcome = entry.value(history_field::kOutcome).toString().toStdString();
    // No row means an outcome that the table does not know. It still counts as the last update,
    // under the name the history gives it, but never as a success.
    const EndingRow* row = FindRowNamedInAnyRelease(outcome);
    if (const std::optional<std::size_t> refused =
            row != nullptr ? RefusedIndex(row->ending) : std::nullopt) {
        for (PrinterMetrics& printer : metrics) {
            if (SamePrinter(id, printer.id)) {
                ++printer.refused[*refused];
            }
        }
        // Leaving before Take keeps a refusal from hiding the update that really ran before it.
        return;
    }
    Take(id, LastUpdate{time, row != nullptr ? row->name : outcome});
    if (row != nullptr && row->success) {
        for (PrinterMetrics& printer : metrics) {
            // A history read later may hold older runs: after a success at 200 in the first file,
            // one at 150 in the second changes nothing.
            if (SamePrinter(id, printer.id) &&
                (!printer.lastSuccessTime || *printer.lastSuccessTime <= time)) {
                printer.lastSuccessTime = time;
            }
        }
    }
}

// Called after the entries of the same file, but with the time of the start: a run begun at 100
// does not displace an update that ended at 120. It never touches the last success.
void PrinterUpdates::Unended(const QJsonObject& start, RunEnding state) {
    std::string id;
    double time = 0;
    if (UpdateOf(start, id, time)) {
        Take(id, LastUpdate{time, RowOf(state).name});
    }
}

// The histories are each oldest first, but are read one after the other: the last update is
// the latest in time, and of two at the same time the one read later.
void PrinterUpdates::Take(const std::string& id, const LastUpdate& update) {
    for (PrinterMetrics& printer : metrics) {
        if (SamePrinter(id, printer.id) &&
            (!printer.lastUpdate || printer.lastUpdate->time <= update.time)) {
            printer.lastUpdate = update;
        }
    }
}

PrinterMetricsRead ReadPrinterMetrics(const std::vector<ListedPrinter>& printers,
                                      const std::vector<std::string>& historyFiles,
                                      const std::function<int()>& stopRequest) {
    PrinterMetricsRead read;
    read.metrics = MetricsOfPrinters(printers);
    const std::vector<HistorySource> sources = HistorySources(historyFiles);
    std::vector<std::string> problems;
    // HistorySources puts the user's own history before those named, so equal sizes mean there is
    // none: two files named give three sources with it and two without.
    if (sources.size() == historyFiles.size()) {
        problems.emplace_back(kNoPlaceForHistory);
    }
    HistoryReader reader(sources, stopRequest);
    // The result is not needed: each history left out adds its reason to problems, which may
    // already hold the one from above.
    reader.Open(problems);
    for (const std::string& problem : problems) {
        read.messages.push_back(
            std::string(kConsoleProgramName) +
            ": a history cannot be read, so its updates are left out: " + problem);
    }
    // Settled before the pass, so a line that is skipped with a warning adds a message but does
    // not change the exit status.
    read.historyUnreadable = !problems.empty();
    // The visitor keeps a reference to this vector, which must not be moved or resized until the
    // pass is over.
    PrinterUpdates updates(read.metrics);
    // After a stop the metrics cover only the lines read so far. WriteMetrics does not look at
    // stoppingSignal, so that is for the caller to do.
    read.stoppingSignal = reader.Pass(updates, [&read](const std::string& warning) {
        read.messages.push_back(std::string(kConsoleProgramName) + ": " + warning);
    });
    return read;
}

int WriteMetrics(const PrinterMetricsRead& read, const std::string& outputPath, std::FILE* out,
                 ConsoleOutput& messages) {
    for (const std::string& message : read.messages) {
        messages.Line(message, Importance::Failure);
    }
    const std::string text = MetricsText(read.metrics);
    const int status = read.historyUnreadable ? kExitHistoryUnreadable : 0;
    if (outputPath.empty()) {
        std::fputs(text.c_str(), out);
        // The flush brings out a write error that buffering would hide, such as a full disk, and
        // ferror one from fputs. A failed output outranks an unreadable history in the status.
        return std::fflush(out) == EOF || std::ferror(out) != 0 ? kExitOutputFailed : status;
    }
    // The collector runs as a user of its own: the file is for everyone to read, whatever the
    // umask of the timer's service.
    if (std::string error; !ReplaceFile(outputPath, text, 0644, error)) {
        messages.Line(std::string(kConsoleProgramName) + ": cannot write " +
                          PrintableText(outputPath) + ": " + error,
                      Importance::Failure);
        return kExitOutputFailed;
    }
    return status;
}
