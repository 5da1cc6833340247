// The summary of one run that --json writes to standard output for fleet scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/types.h"
#include "update/update_history.h"
#include "update/update_report.h"

struct SegmentNames {
    int segment;
    std::string held;
    // Empty for a segment whose version the update does not compare.
    std::string expected;
    bool compared;
};

// Whether a printer was written, as far as its report knows.
enum class Written {
    No,
    // Only the start of its run is known, just before its first data frame: it may have been.
    Maybe,
    Yes,
};

// The names of the JSON summary's fields, for the run that writes it and the parent of --all
// that reads it back. What a history line tells as well has the history's name for it.
namespace summary_field {
inline constexpr const char* kCommand = history_field::kCommand;
inline constexpr const char* kAll = "all";
inline constexpr const char* kId = history_field::kId;
inline constexpr const char* kOutcome = history_field::kOutcome;
inline constexpr const char* kExitStatus = history_field::kExitStatus;
inline constexpr const char* kOk = "ok";
inline constexpr const char* kMessageId = history_field::kMessageId;
inline constexpr const char* kMessage = "message";
inline constexpr const char* kDetail = history_field::kDetail;
inline constexpr const char* kBefore = history_field::kBefore;
inline constexpr const char* kAfter = history_field::kAfter;
inline constexpr const char* kElapsedMs = history_field::kElapsedMs;
inline constexpr const char* kWritten = history_field::kWritten;
inline constexpr const char* kUpdateNeeded = "update_needed";
inline constexpr const char* kSegments = "segments";
inline constexpr const char* kResults = "results";
// The fields of each of the segments.
inline constexpr const char* kSegment = "segment";
inline constexpr const char* kHeld = "held";
inline constexpr const char* kExpected = "expected";
inline constexpr const char* kCompared = "compared";
}  // namespace summary_field

// The JSON value of each: true, false and "maybe".
inline constexpr const char* kMaybeWritten = "maybe";

struct RunReport {
    std::string command;
    // The printer's identifier; none when the device library gives none.
    std::optional<std::string> id;
    RunEnding ending = RunEnding::Failed;
    // The name of the ending.
    std::string outcome;
    int exitStatus = 0;
    // The run did what was asked of it, as its ending's row says.
    bool ok = false;
    // 0: the run ended without a catalogue message.
    UINT messageId = 0;
    // The text shown at the end, catalogue or start-up message; empty when none.
    std::string message;
    // Why the run ended as it did, in one line; empty when there is nothing to add.
    std::string detail;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::int64_t elapsedMs = 0;
    // Writing to the printer began (the first data frame went out): it holds part of the
    // update at least, whatever the ending.
    Written written = Written::No;
    // Only for check, once the versions have been read.
    std::optional<bool> updateNeeded;
    std::vector<SegmentNames> segments;
};

// The run of update --all or check --all: one report per printer.
struct AllReport {
    std::string command;
    bool ok = false;
    int exitStatus = 0;
    std::int64_t elapsedMs = 0;
    // Why the run found no printer, as the device library says; empty when there were some.
    std::string detail;
    std::vector<RunReport> results;
};

// The report of a run that ended as the update's report says, for command and the printer
// of that identifier; an interruption names its signal. The message is the catalogue's text,
// or text where the ending has none.
RunReport ReportOfRun(const std::string& command, const std::optional<std::string>& id,
                      const UpdateReport& update, int signalNumber = 0,
                      const std::string& text = {});

// The status of update --all or check --all: that of the first printer whose run failed;
// when none failed, that of a check that found an update needed, if one did; when every
// printer was found up to date, that of a single run that found nothing to do; else 0.
int StatusOfEvery(const std::string& command, const std::vector<RunReport>& results);

// The report of a printer that --all never began, for a stop that came before it.
RunReport ReportOfPrinterNotBegun(const std::string& command, const std::string& id);

// One JSON object on one line, with a final line break. Absent values are null.
std::string ToJson(const RunReport& report);
// The same for every printer: command, exit_status, elapsed_ms and the results, each an
// object as above.
std::string ToJson(const AllReport& report);
