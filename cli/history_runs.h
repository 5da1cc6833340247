// The runs that the history's lines record, as history and metrics both read them: a run's
// end, or its start alone when the run went away while it wrote.
#pragma once

#include <QJsonObject>
#include <string>
#include <vector>

// The outcome shown for a run that started to write and has no end in the history.
inline constexpr const char* kUnfinishedOutcome = "went-away-while-writing";

// The object of a line, when the line is an entry: an object with the fields every entry has
// (a start has no outcome yet).
bool ParseHistoryEntry(const std::string& line, QJsonObject& entry);

bool IsRunStart(const QJsonObject& entry);

// For each entry, oldest first: true for a start that no end of the same run follows.
std::vector<bool> UnfinishedStarts(const std::vector<QJsonObject>& entries);
