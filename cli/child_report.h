// The report of one printer's run of --all, made in a child process of its own: read back
// from the JSON summary the child wrote, or, where it wrote none, a failure that says why.
#pragma once

#include <string>

#include "cli/run_report.h"

// How a child's run ended, as far as its parent saw it.
struct ChildEnding {
    // Why it could not be started; empty when it was.
    std::string startError;
    // All it wrote to standard output.
    std::string output;
    bool exited = false;
    int exitStatus = 0;
    // The signal that ended it, 0 when none did.
    int signalNumber = 0;
};

// The line a printer's run of --all writes on standard output just before its first data
// frame, so that its parent knows the printer may have been written even if the run never
// says how it ended: the run's identifier in the history and the version before.
std::string StartAnnouncement(const std::string& run, const std::optional<std::string>& before);

// The report of a JSON summary of one run (one line, as the console writes it); false when
// the text is no such summary.
bool ReadRunReport(const std::string& json, RunReport& report);

// The report of the child's run of command on that printer: its own summary; where it left
// none, a run that went away while writing when it had announced its start (the printer may
// have been written), else a failure that wrote nothing.
RunReport ReportOfChild(const std::string& command, const std::string& id,
                        const ChildEnding& ending);
