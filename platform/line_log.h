// A log of whole text lines that several processes may add to at the same time: each line
// goes in with one write in append mode, so that lines of two writers never interleave, and
// the file is kept below a bounded size by dropping its oldest lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The log lives in a directory of the user's alone (see private_directory.h): one that is
// someone else's, writable by group or others, or a symbolic link is refused, and so is a log,
// a lock or a trimmed copy that is not a regular file, is a symbolic link, or (the log) has a
// second name. No open, read or write waits on a FIFO, and the lock is waited for within a
// short bound on the process's clock, never for ever: whatever the files are, a call ends in
// a moment. A refusal is an error in one line.

// Adds line (which must end with its line break) to the log at path, creating the log and
// its directory (mode 0700, like any missing parent) when missing. Once the log has grown
// past maxBytes it is rewritten with only its newest lines, at most half of maxBytes, into a
// new file made exclusively (never into one that exists) that replaces the old one by a
// rename, under a lock that the writers share, so that no line written meanwhile is lost and
// a reader never sees half a file. False, with the reason in error, when the line could not
// be written.
bool AppendLogLine(const std::string& path, const std::string& line, std::uintmax_t maxBytes,
                   std::string& error);

// The lines of the log without their line breaks, empty lines left out; a last line without
// its break is kept as it is (it is torn). A log that does not exist, or whose directory does
// not, has no lines. False, with the reason in error, when it exists and cannot be read or is
// refused.
bool ReadLogLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
