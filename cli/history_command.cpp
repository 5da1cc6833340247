#include "cli/history_command.h"

#include <QJsonObject>
#include <QJsonValue>
#include <array>
#include <map>
#include <vector>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/history_runs.h"
#include "cli/printer_id.h"
#include "cli/text_columns.h"
#include "platform/system/interruption.h"
#include "platform/text/printable_text.h"
#include "update/update_history.h"

namespace {

// A column of the table: its heading and the field it shows.
struct Column {
    const char* heading;
    const char* field;
};

constexpr std::array<Column, 9> kColumns = {{
    {"TIME", history_field::kTime},
    {"PROGRAM", history_field::kProgram},
    {"COMMAND", history_field::kCommand},
    {"PRINTER", history_field::kId},
    {"BEFORE", history_field::kBefore},
    {"AFTER", history_field::kAfter},
    {"MESSAGE", history_field::kMessageId},
    {"OUTCOME", history_field::kOutcome},
    {"MS", history_field::kElapsedMs},
}};

// What the user is to know of a run that went away while it wrote.
std::string UnfinishedAdvice(const QJsonObject& start) {
    const QJsonValue id = start.value(history_field::kId);
    const std::string printer =
        id.isString() ? "printer " + EscapedText(id.toString().toStdString()) : "the printer";
    return "The update of " + printer + " started at " +
           PrintableText(start.value(history_field::kTime).toString().toStdString()) +
           " went away while it was writing: the printer may hold part of the new "
           "tables; an update will mend it.";
}

std::string Cell(const QJsonObject& object, const char* field) {
    const QJsonValue value = object.value(field);
    if (value.isString()) {
        // Identifiers that differ stay apart in the text too.
        const std::string text = value.toString().toStdString();
        return std::string_view(field) == history_field::kId ? EscapedText(text)
                                                             : PrintableText(text);
    }
    if (value.isDouble()) {
        return std::to_string(value.toInteger());
    }
    return "-";
}

// The row of a run: its end, or its start with the state found for it. An ending that an
// earlier release named otherwise is shown by today's name.
std::vector<std::string> TableRow(const QJsonObject& entry, const char* state) {
    std::vector<std::string> row;
    for (const auto& column : kColumns) {
        if (column.field != history_field::kOutcome) {
            row.push_back(Cell(entry, column.field));
        } else if (state != nullptr) {
            row.push_back(state);
        } else {
            const std::string outcome =
                entry.value(history_field::kOutcome).toString().toStdString();
            const EndingRow* ending = FindRowNamedInAnyRelease(outcome);
            row.push_back(ending != nullptr ? ending->name : PrintableText(outcome));
        }
    }
    return row;
}

std::vector<std::string> Headings() {
    std::vector<std::string> row;
    for (const auto& column : kColumns) {
        row.push_back(column.heading);
    }
    return row;
}

// The entries that the request shows.
class ShownEntries : public HistoryVisitor {
  public:
    explicit ShownEntries(const std::string& device) : device(device) {}

    bool Shown(const QJsonObject& entry) const {
        const QJsonValue id = entry.value(history_field::kId);
        return device.empty() ||
               (id.isString() && SamePrinter(id.toString().toStdString(), device));
    }

  private:
    const std::string& device;
};

// The first pass: what each start that no end followed is, the advice for those that went
// away, and (for the table) the columns' widths. As the JSON lines need no widths, they are
// written in this pass, which is then the only one.
class FirstPass : public ShownEntries {
  public:
    FirstPass(const std::string& device, std::FILE* jsonOut)
        : ShownEntries(device), jsonOut(jsonOut) {
        WidenColumns(widths, Headings());
    }

    void Entry(const QJsonObject& entry, const std::string& line) override {
        if (!Shown(entry)) {
            return;
        }
        if (jsonOut != nullptr) {
            std::fprintf(jsonOut, "%s\n", line.c_str());
        } else if (!IsRunStart(entry)) {
            WidenColumns(widths, TableRow(entry, nullptr));
        }
    }
    void Unended(const QJsonObject& start, RunEnding state) override {
        if (!Shown(start)) {
            return;
        }
        states[RunKey(start)] = state;
        WidenColumns(widths, TableRow(start, RowOf(state).name));
        if (state == RunEnding::WentAwayWhileWriting) {
            advice.push_back(UnfinishedAdvice(start));
        }
    }

    std::map<std::string, RunEnding> states;
    std::vector<std::size_t> widths;
    std::vector<std::string> advice;

  private:
    std::FILE* jsonOut;
};

// The second pass: the table, a row per run, at the place of its end, or of its start when
// it has no end.
class TablePass : public ShownEntries {
  public:
    TablePass(const std::string& device, const FirstPass& first, std::FILE* out)
        : ShownEntries(device), first(first), out(out) {
        std::fprintf(out, "%s\n", AlignedRow(Headings(), first.widths).c_str());
    }

    void Entry(const QJsonObject& entry, const std::string&) override {
        if (!Shown(entry)) {
            return;
        }
        const char* state = nullptr;
        if (IsRunStart(entry)) {
            const auto found = first.states.find(RunKey(entry));
            if (found == first.states.end()) {
                return;
            }
            state = RowOf(found->second).name;
        }
        std::fprintf(out, "%s\n", AlignedRow(TableRow(entry, state), first.widths).c_str());
    }
    // Found in the first pass already.
    void Unended(const QJsonObject&, RunEnding) override {}

  private:
    const FirstPass& first;
    std::FILE* out;
};

int Interrupted(int signalNumber, std::FILE* err) {
    std::fprintf(err, "Interrupted by %s.\n", SignalName(signalNumber));
    return ExitStatusOf(RunEnding::StoppedBeforeWriting, "history", signalNumber);
}

}  // namespace

int ShowHistory(const HistoryRequest& request, const std::function<int()>& stopRequest,
                std::FILE* out, std::FILE* err) {
    const std::vector<HistorySource> sources = HistorySources(request.files);
    std::vector<std::string> problems;
    if (sources.empty()) {
        problems.emplace_back(kNoPlaceForHistory);
    }
    HistoryReader reader(sources, stopRequest);
    if (!reader.Open(problems) || !problems.empty()) {
        for (const std::string& problem : problems) {
            std::fprintf(err, "%s: cannot read the history: %s\n", kConsoleProgramName,
                         problem.c_str());
        }
        return kExitHistoryUnreadable;
    }
    const auto warn = [err](const std::string& warning) {
        std::fprintf(err, "%s: %s\n", kConsoleProgramName, warning.c_str());
    };
    FirstPass first(request.device, request.json ? out : nullptr);
    if (const int signal = reader.Pass(first, warn); signal != 0) {
        return Interrupted(signal, err);
    }
    if (!request.json) {
        TablePass table(request.device, first, out);
        if (const int signal = reader.Pass(table, nullptr); signal != 0) {
            return Interrupted(signal, err);
        }
    }
    // Below the table as part of what it shows; beside the lines, which scripts read, as a
    // message.
    for (const std::string& advice : first.advice) {
        std::fprintf(request.json ? err : out, "%s\n", advice.c_str());
    }
    // A table or lines that did not reach the reader whole are said by the status.
    if (std::fflush(out) == EOF || std::ferror(out) != 0) {
        return kExitOutputFailed;
    }
    return 0;
}
