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

// The object of a line, when the line is an entry: an object with the fields every entry has.
bool ParseEntry(const std::string& line, QJsonObject& object) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    object = document.object();
    for (const char* required :
         {history_field::kTime, history_field::kCommand, history_field::kOutcome}) {
        if (!object.value(required).isString()) {
            return false;
        }
    }
    return true;
}

std::string Cell(const QJsonObject& object, const char* field) {
    const QJsonValue value = object.value(field);
    if (value.isString()) {
        return PrintableText(value.toString().toStdString());
    }
    if (value.isDouble()) {
        return std::to_string(value.toInteger());
    }
    return "-";
}

void WriteTable(const std::vector<QJsonObject>& entries, std::FILE* out) {
    std::vector<std::vector<std::string>> rows(1);
    for (const auto& column : kColumns) {
        rows.front().push_back(column.heading);
    }
    for (const QJsonObject& entry : entries) {
        std::vector<std::string>& row = rows.emplace_back();
        for (const auto& column : kColumns) {
            row.push_back(Cell(entry, column.field));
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
        if (!ParseEntry(lines[index], entry)) {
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
    if (json) {
        for (const std::string* line : shownLines) {
            std::fprintf(out, "%s\n", line->c_str());
        }
    } else {
        WriteTable(entries, out);
    }
    // A table or lines that did not reach the reader whole are said by the status.
    if (std::fflush(out) == EOF || std::ferror(out) != 0) {
        return kExitOutputFailed;
    }
    return 0;
}
