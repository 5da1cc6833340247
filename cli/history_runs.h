// The one reader of the history, which history and metrics both use: the caller's own and any
// named beside it, each read as a stream in memory that grows with the runs still open, not
// with the file. A run's start and its end carry the same run; a start that no end of the
// same run follows in its file is a run still going, or one that went away while it wrote,
// as its run's lock says (update/update_history.h).
#pragma once

#include <QJsonObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/line_log.h"
#include "update/run_endings.h"

// A history to read: the caller's own, or one that the caller named (a service's).
struct HistorySource {
    std::string path;
    LogOwner owner = LogOwner::Caller;
};

// The caller's own history (when the user has a state directory), then those named, in order.
std::vector<HistorySource> HistorySources(const std::vector<std::string>& named);

bool IsRunStart(const QJsonObject& entry);

// What tells one run's lines from another's: the program, the printer and the run.
std::string RunKey(const QJsonObject& entry);

// What a pass over the history hands on.
class HistoryVisitor {
  public:
    virtual ~HistoryVisitor() = default;
    // Every entry, oldest first, with its line as written.
    virtual void Entry(const QJsonObject& entry, const std::string& line) = 0;
    // At the end of its file, each start that no end of its run followed: Running or
    // WentAwayWhileWriting.
    virtual void Unended(const QJsonObject& start, RunEnding state) = 0;
};

class HistoryReader {
  public:
    // The number of a signal that asks the read to stop, 0 while none has; asked every few
    // thousand lines.
    using StopRequest = std::function<int()>;

    HistoryReader(std::vector<HistorySource> sources, StopRequest stopRequest);

    // Opens every history. A history that does not exist has no lines; one refused or
    // unreadable is left out, with its reason in problems (one line each). False when any
    // was left out.
    bool Open(std::vector<std::string>& problems);
    // One pass over the histories opened, in order. A line that is no entry is said in a
    // warning (when warnings is given) and passed over. The second pass reads just what the
    // first read. The result is 0, or the number of the signal that stopped the pass.
    int Pass(HistoryVisitor& visitor, const std::function<void(const std::string&)>& warnings);

  private:
    struct OpenHistory {
        HistorySource source;
        std::unique_ptr<LogReader> reader;
    };
    int PassOver(OpenHistory& history, HistoryVisitor& visitor,
                 const std::function<void(const std::string&)>& warnings);

    std::vector<HistorySource> sources;
    StopRequest stopRequest;
    std::vector<OpenHistory> opened;
};
