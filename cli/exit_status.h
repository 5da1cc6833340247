// The console program's exit statuses beside those of the update, as the table of endings
// gives them. Scripts rely on them: they never change meaning.
#pragma once

#include "update/run_endings.h"

constexpr int kExitUpdateNeeded = RowOf(RunEnding::UpdateNeeded).checkExitStatus;
constexpr int kExitUsage = RowOf(RunEnding::Usage).exitStatus;
constexpr int kExitLibraryNotFound = RowOf(RunEnding::LibraryNotFound).exitStatus;
constexpr int kExitHistoryUnreadable = RowOf(RunEnding::HistoryUnreadable).exitStatus;
// 71 meant that the per-user lock could not be taken; there is no such lock any more, and
// the status is not given again.
constexpr int kExitOutputFailed = RowOf(RunEnding::OutputUnwritable).exitStatus;
constexpr int kExitNoPrinter = RowOf(RunEnding::NoPrinter).exitStatus;
