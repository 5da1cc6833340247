#include "cli/history_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/history_runs.h"
#include "cli/printer_id.h"
#include "cli/text_columns.h"
#include "platform/line_log.h"
#include "platform/printable_text.h"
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

// One row per run: its end, or its start when it has no end; the runs that went away while
// they wrote are said below the table.
void WriteTable(const std::vector<QJsonObject>& entries, const std::vector<bool>& unfinished,
                std::FILE* out) {
    std::vector<std::vector<std::string>> rows(1);
    for (const auto& column : kColumns) {
        rows.front().push_back(column.heading);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (IsRunStart(entries[index]) && !unfinished[index]) {
            continue;
        }
        std::vector<std::string>& row = rows.emplace_back();
        for (const auto& column : kColumns) {
            const bool outcome = column.field == history_field::kOutcome;
            row.push_back(outcome && unfinished[index] ? kUnfinishedOutcome
                                                       : Cell(entries[index], column.field));
        }
    }
    for (const std::string& line : AlignColumns(rows)) {
        std::fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace

int ShowHistory(bool json, const std::string& device, std::FILE* out, std::FILE* err) {
    const std::string path = HistoryPath();
    std::vector<std::string> lines;
    std::string problem;
    if (path.empty()) {
        problem = "there is no home directory to keep it in";
    }
    if (!problem.empty() || !ReadLogLines(path, lines, problem)) {
        std::fprintf(err, "%s: cannot read the history: %s\n", kConsoleProgramName,
                     problem.c_str());
        return kExitHistoryUnreadable;
    }
    std::vector<QJsonObject> entries;
    std::vector<const std::string*> shownLines;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        QJsonObject entry;
        if (!ParseHistoryEntry(lines[index], entry)) {
            std::fprintf(err, "%s: warning: line %zu of %s cannot be read; skipped\n",
                         kConsoleProgramName, index + 1, path.c_str());
            continue;
        }
        const QJsonValue id = entry.value(history_field::kId);
        if (!device.empty() &&
            !(id.isString() && SamePrinter(id.toString().toStdString(), device))) {
            continue;
        }
        entries.push_back(entry);
        shownLines.push_back(&lines[index]);
    }
    const std::vector<bool> unfinished = UnfinishedStarts(entries);
    if (json) {
        for (const std::string* line : shownLines) {
            std::fprintf(out, "%s\n", line->c_str());
        }
    } else {
        WriteTable(entries, unfinished, out);
    }
    // Below the table as part of what it shows; beside the lines, which scripts read, as a
    // message.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (unfinished[index]) {
            std::fprintf(json ? err : out, "%s\n", UnfinishedAdvice(entries[index]).c_str());
        }
    }
    // A table or lines that did not reach the reader whole are said by the status.
    if (std::fflush(out) == EOF || std::ferror(out) != 0) {
        return kExitOutputFailed;
    }
    return 0;
}
