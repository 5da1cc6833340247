// The console program's exit statuses beside those of the update's outcomes
// (update/update_outcomes.h). Scripts rely on them: they never change meaning.
#pragma once

// check: the printer can take the update and does not hold the expected versions yet.
constexpr int kExitUpdateNeeded = 2;
// The command line is not understood (as sysexits' EX_USAGE).
constexpr int kExitUsage = 64;
// The device library cannot be loaded or lacks an entry point (EX_UNAVAILABLE).
constexpr int kExitLibraryNotFound = 69;
// history: the history exists and cannot be read (EX_NOINPUT).
constexpr int kExitHistoryUnreadable = 66;
// 71 meant that the per-user lock could not be taken; there is no such lock any more, and
// the status is not given again.
// The JSON summary, or a text asked for on standard output (--help, --version), could not be
// written (EX_IOERR). The update has run to its end all the same.
constexpr int kExitOutputFailed = 74;
// The printer is held by another update or program (EX_TEMPFAIL: try again later).
constexpr int kExitPrinterInUse = 75;
// list, --device, --all: the device library gives no printer identifiers (an older library
// than the program; EX_CONFIG).
constexpr int kExitNoIdentifiers = 78;
// Interrupted before anything was written to the printer: 128 plus the signal's number, as a
// shell reports a program that a signal ended (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
constexpr int kExitInterruptedBase = 128;
