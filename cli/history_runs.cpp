#include "cli/history_runs.h"

#include <unistd.h>
#include <QJsonDocument>
#include <QJsonValue>

#include "update/update_history.h"

namespace {

// How many lines go by between two looks for a request to stop: often enough that a stop
// ends a read of any size at once, seldom enough to cost nothing.
constexpr std::uintmax_t kLinesBetweenStopChecks = 4096;

}  // namespace

std::vector<HistorySource> HistorySources(const std::vector<std::string>& named) {
    std::vector<HistorySource> sources;
    if (const std::string own = HistoryPath(); !own.empty()) {
        sources.push_back({own, LogOwner::Caller});
    }
    for (const std::string& path : named) {
        sources.push_back({path, LogOwner::ItsDirectorysUser});
    }
    return sources;
}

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

bool IsRunStart(const QJsonObject& entry) {
    return entry.value(history_field::kEvent).toString() == kEventStarted;
}

namespace {

// The object of a line, when the line is an entry: an object with the fields every entry has
// (a start has no outcome yet).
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

}  // namespace

HistoryReader::HistoryReader(std::vector<HistorySource> sources, StopRequest stopRequest)
    : sources(std::move(sources)), stopRequest(std::move(stopRequest)) {}

bool HistoryReader::Open(std::vector<std::string>& problems) {
    opened.clear();
    bool all = true;
    for (const HistorySource& source : sources) {
        auto reader = std::make_unique<LogReader>();
        if (std::string problem; !reader->Open(source.path, source.owner, problem)) {
            problems.push_back(problem);
            all = false;
            continue;
        }
        opened.push_back({source, std::move(reader)});
    }
    return all;
}

int HistoryReader::Pass(HistoryVisitor& visitor,
                        const std::function<void(const std::string&)>& warnings) {
    for (OpenHistory& history : opened) {
        if (const int signal = PassOver(history, visitor, warnings); signal != 0) {
            return signal;
        }
    }
    return 0;
}

int HistoryReader::PassOver(OpenHistory& history, HistoryVisitor& visitor,
                            const std::function<void(const std::string&)>& warnings) {
    LogReader& reader = *history.reader;
    reader.Rewind();
    // The starts that no end has followed yet, by run: as many as there are runs open.
    std::map<std::string, QJsonObject> open;
    std::string line;
    std::string error;
    for (std::uintmax_t count = 1;; ++count) {
        if (count % kLinesBetweenStopChecks == 0 && stopRequest) {
            if (const int signal = stopRequest(); signal != 0) {
                return signal;
            }
        }
        const LogReader::Result result = reader.Next(line, error);
        if (result == LogReader::Result::End) {
            break;
        }
        if (result == LogReader::Result::Failed) {
            if (warnings) {
                warnings("warning: " + error + "; the rest of it is left out");
            }
            break;
        }
        QJsonObject entry;
        if (result == LogReader::Result::TooLong || !ParseHistoryEntry(line, entry)) {
            if (warnings) {
                warnings("warning: line " + std::to_string(reader.LineNumber()) + " of " +
                         history.source.path + " cannot be read; skipped");
            }
            continue;
        }
        if (IsRunStart(entry)) {
            open[RunKey(entry)] = entry;
        } else {
            open.erase(RunKey(entry));
        }
        visitor.Entry(entry, line);
    }
    // Only the history's own user takes away the locks of runs that have gone.
    const bool ownLocks = reader.Owner() == getuid();
    for (const auto& [key, start] : open) {
        const std::string run = start.value(history_field::kRun).toString().toStdString();
        visitor.Unended(start, StateOfUnendedRun(history.source.path, run, ownLocks));
    }
    return 0;
}
