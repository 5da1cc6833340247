// The console program's exit statuses beside those of the update's outcomes
// (update/update_outcomes.h). Scripts rely on them: they never change meaning.
#pragma once

// check: the printer can take the update and does not hold the expected versions yet.
constexpr int kExitUpdateNeeded = 2;
// The command line is not understood (as sysexits' EX_USAGE).
constexpr int kExitUsage = 64;
// The device library cannot be loaded or lacks an entry point (EX_UNAVAILABLE).
constexpr int kExitLibraryNotFound = 69;
// No lock could be taken to make sure that no other update runs (EX_OSERR).
constexpr int kExitLockFailed = 71;
// The JSON summary, or a text asked for on standard output (--help, --version), could not be
// written (EX_IOERR). The update has run to its end all the same.
constexpr int kExitOutputFailed = 74;
// Another update or check of this user is running (EX_TEMPFAIL: try again later).
constexpr int kExitAlreadyRunning = 75;
// Interrupted before anything was written to the printer: 128 plus the signal's number, as a
// shell reports a program that a signal ended (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
constexpr int kExitInterruptedBase = 128;
