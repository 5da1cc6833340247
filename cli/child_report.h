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

// The report of a JSON summary of one run (one line, as the console writes it); false when
// the text is no such summary.
bool ReadRunReport(const std::string& json, RunReport& report);

// The report of the child's run of command on that printer: its own summary, or the failure
// of a run that left none.
RunReport ReportOfChild(const std::string& command, const std::string& id,
                        const ChildEnding& ending);
