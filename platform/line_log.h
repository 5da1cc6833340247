// A log of whole text lines that several processes may add to at the same time: each line
// goes in with one write in append mode, so that lines of two writers never interleave, and
// the file is kept below a bounded size by dropping its oldest lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Adds line (which must end with its line break) to the log at path, creating the log and
// its directory (private to the user) when missing. Once the log has grown past maxBytes it
// is rewritten with only its newest lines, at most half of maxBytes, into a new file that
// replaces the old one by a rename, under a lock that the writers share, so that no line
// written meanwhile is lost and a reader never sees half a file. False, with the reason in
// error, when the line could not be written.
bool AppendLogLine(const std::string& path, const std::string& line, std::uintmax_t maxBytes,
                   std::string& error);

// The lines of the log without their line breaks, empty lines left out; a last line without
// its break is kept as it is (it is torn). A log that does not exist has no lines. False, with the
// reason in error, when it exists and cannot be read.
bool ReadLogLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// Where the user's state lives: $XDG_STATE_HOME when it is an absolute path, else
// $HOME/.local/state (the home from the user database when HOME is unset). Empty when there
// is no home either.
std::string UserStateDirectory();

// The current time in ISO 8601, UTC, to the millisecond: 2026-12-18T22:42:42.123Z.
std::string CurrentUtcTime();
