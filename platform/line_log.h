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
