#include "cli/run_result.h"

#include <cstdio>

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "platform/system/non_blocking_writer.h"

// Written after the printer is done with, so it may wait for a slow reader, but never for
// ever: a reader that takes nothing for kResultWaitMs gets no summary, and the run says so by
// its status. A stop signal ends the wait at once; the run then ends with its own status, as
// its history says it.
bool WriteRequired(const std::string& text) {
    return StandardOutputResult().Write(text) != ResultStream::Delivery::NotTaken;
}

bool WriteWithin(const std::string& text, int idleLimitMs) {
    // Through the stream of the results, which holds nothing back between writes, so that
    // what either writes goes out in order.
    if (StandardOutputResult().Flush() != ResultStream::Delivery::Whole) {
        return false;
    }
    NonBlockingWriter writer(fileno(stdout), text.size());
    return writer.Write(text) && writer.Drain(idleLimitMs) == NonBlockingWriter::Drained::All;
}

void RunResult::Show(const std::vector<std::string>& lines) {
    output.EndStatus();
    // The parent of --all shows the result, from the JSON.
    if (commandLine.partOfAll) {
        return;
    }
    if (commandLine.json) {
        for (const std::string& line : lines) {
            output.Line(line);
        }
        return;
    }
    if (output.GetVerbosity() == Verbosity::Quiet) {
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    if (!WriteRequired(text)) {
        lost = true;
    }
}

int RunResult::StatusWith(int status) const {
    // The result is what a reader asked for: one that did not reach it whole is said by the
    // status, after the run has gone to its end.
    return lost ? kExitOutputFailed : status;
}

int RunResult::Finish(const RunReport& report) {
    output.EndStatus();
    // The summary is what a script reads: when it cannot be written the run says so by its
    // status, after the update has gone to its end.
    if (commandLine.json && !WriteRequired(ToJson(report))) {
        return kExitOutputFailed;
    }
    return StatusWith(report.exitStatus);
}
