/*
 * Sorts usable history lines from the rest and finds the runs that never ended. ParseHistoryEntry
 * judges one line alone; UnfinishedStarts needs the accepted entries together, in order, to match
 * starts with later ends by key.
 */
#include "cli/history_runs.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <set>

#include "update/update_history.h"

namespace {

// What tells one run's lines from another's: the program, the printer and the run.
std::string RunKey(const QJsonObject& entry) {
    // A string gets the prefix s and anything else becomes a bare dash, so a missing field differs
    // from the text "-"; the NUL after each keeps "ab", "c" apart from "a", "bc".
    std::string key;
    for (const char* field : {history_field::kProgram, history_field::kId, history_field::kRun}) {
        const QJsonValue value = entry.value(field);
        key += value.isString() ? "s" + value.toString().toStdString() : std::string("-");
        key += '\0';
    }
    return key;
}

}  // namespace

bool IsRunStart(const QJsonObject& entry) {
    return entry.value(history_field::kEvent).toString() == kEventStarted;
}

bool ParseHistoryEntry(const std::string& line, QJsonObject& entry) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    // The caller's object is replaced before the field checks, so after false it may hold a
    // rejected entry.
    entry = document.object();
    for (const char* required : {history_field::kTime, history_field::kCommand}) {
        if (!entry.value(required).isString()) {
            return false;
        }
    }
    return IsRunStart(entry) ? entry.value(history_field::kRun).isString()
                             : entry.value(history_field::kOutcome).isString();
}

std::vector<bool> UnfinishedStarts(const std::vector<QJsonObject>& entries) {
    std::vector<bool> unfinished(entries.size(), false);
    std::set<std::string> ended;
    // Going backwards, ended holds only later ends: start, end, start of one run gives false,
    // false, true.
    for (std::size_t index = entries.size(); index-- > 0;) {
        if (IsRunStart(entries[index])) {
            unfinished[index] = ended.count(RunKey(entries[index])) == 0;
        } else {
            ended.insert(RunKey(entries[index]));
        }
    }
    return unfinished;
}
