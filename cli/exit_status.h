// The statuses that the console's own code returns, as the table of endings gives them.
// Scripts rely on them: they never change meaning.
#pragma once

#include "update/run_endings.h"

constexpr int kExitUsage = RowOf(RunEnding::Usage).exitStatus;
constexpr int kExitHistoryUnreadable = RowOf(RunEnding::HistoryUnreadable).exitStatus;
constexpr int kExitOutputFailed = RowOf(RunEnding::OutputUnwritable).exitStatus;
