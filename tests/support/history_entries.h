// The history that the programs wrote under a test's own state directory, line by line.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::filesystem::path HistoryFileUnder(const std::filesystem::path& stateHome) {
    return stateHome / "hlr7300-lut-update" / "history.jsonl";
}

// Each line as an object; a line that is no JSON object comes back empty.
inline std::vector<QJsonObject> HistoryEntriesUnder(const std::filesystem::path& stateHome) {
    std::vector<QJsonObject> entries;
    std::ifstream file(HistoryFileUnder(stateHome));
    for (std::string line; std::getline(file, line);) {
        entries.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return entries;
}

// The lines of that event ("started" or "ended"), in order.
inline std::vector<QJsonObject> HistoryEventsOf(const std::vector<QJsonObject>& entries,
                                                const char* event) {
    std::vector<QJsonObject> chosen;
    for (const QJsonObject& entry : entries) {
        if (entry["event"].toString() == event) {
            chosen.push_back(entry);
        }
    }
    return chosen;
}
