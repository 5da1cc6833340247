// What the service makes of one try of the update on plug: done, to be tried again, or left
// with its failure. It reads the summary's outcome and whether the printer was written, not
// the status alone: a poll given up and a transfer cut short end with the same status.
#pragma once

#include "cli/run_report.h"

// How many tries a printer gets for one arrival, counting the first; systemd starts the
// service again (RestartSec= of the unit) between them.
inline constexpr int kOnPlugTries = 4;

enum class OnPlugVerdict {
    // Updated, or current already: nothing more to do.
    Done,
    // Busy, printing or held by another program, and left untouched: try again later.
    TryAgain,
    // The same, but the tries are used up.
    GivenUp,
    // A failure that waiting does not mend (a printer in error or showing its menu, one gone
    // away, one written and then failed); it is tried again when it is plugged in again.
    Failed,
};

// The verdict on a try, the tryNumber-th (from 1) for this arrival.
OnPlugVerdict JudgeOnPlugTry(const RunReport& report, int tryNumber);

// The service's exit status for a verdict: 0, 75 (systemd starts it again), 1.
int OnPlugExitStatus(OnPlugVerdict verdict);

// Whether the printer is to be tried again after this ending, tries left.
bool IsWorthAnotherTry(const RunReport& report);
