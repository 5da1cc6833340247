/*
 * Times a printer's run and writes its history lines. Begin restarts the clock and opens fresh
 * lines, and Conclude measures from that clock and writes the final line through them.
 */
#include "cli/run_record.h"

#include "cli/console_output.h"

RunHistory& RunRecord::Begin(std::optional<std::string> id) {
    printerStart = std::chrono::steady_clock::now();
    return OpenLines(std::move(id));
}

// Replaces the lines of an earlier run, so a reference returned before no longer holds.
RunHistory& RunRecord::OpenLines(std::optional<std::string> id) {
    return lines.emplace(RecordedProgramName(commandLine), CommandName(commandLine.command),
                         std::move(id));
}

void RunRecord::Conclude(RunReport& report, const UpdateReport& ending, int signalNumber) {
    output.EndStatus();
    // Set before RecordEnd, which takes the same figure for the history.
    report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - printerStart)
                           .count();
    // A run that ended before any printer was worked on has lines of its own.
    if (!lines) {
        OpenLines(std::nullopt);
    }
    if (std::string error; !lines->RecordEnd(ending, signalNumber, report.elapsedMs, error)) {
        output.Line(
            std::string(kConsoleProgramName) + ": the run was not added to the history: " + error,
            Importance::Failure);
    }
}
