// A log of whole text lines that several processes may add to at the same time: each line
// goes in with one write in append mode, so that lines of two writers never interleave, and
// the file is kept below a bounded size by dropping its oldest lines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/file_descriptor.h"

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

// Whose a log that is read must be.
enum class LogOwner {
    // The caller's own, in a directory of the caller's alone: the log that the caller writes.
    Caller,
    // One that the caller names, perhaps another user's (a service's): in a directory of one
    // user's alone, belonging to that same user and writable by nobody else.
    ItsDirectorysUser,
};

// The lines of a log, read as a stream in a buffer of a fixed size, whatever the size of the
// log. The log is refused as a writer refuses it (a directory that is not one user's alone, a
// symbolic link, not a regular file, a second name), with the same reason.
class LogReader {
  public:
    // Lines longer than this are passed over as unreadable, so that memory stays bounded.
    static constexpr std::size_t kLongestLine = 64 * 1024;

    enum class Result { Line, TooLong, End, Failed };

    // A log that does not exist, or whose directory does not, has no lines. False, with the
    // reason in error, when it exists and cannot be read or is refused.
    bool Open(const std::string& path, LogOwner owner, std::string& error);
    // The next line without its break, empty lines left out; a last line without its break
    // is given as it is (it is torn). Failed leaves the reason in error.
    Result Next(std::string& line, std::string& error);
    // Back to the first line, for a second pass that reads just what the first one read,
    // though the log has grown meanwhile.
    void Rewind();
    // The line that Next gave last, counted from 1, empty lines included.
    std::uintmax_t LineNumber() const { return lineNumber; }
    // The user that the log belongs to.
    uid_t Owner() const { return owner; }

  private:
    bool Fill(std::string& error);

    std::string path;
    FileDescriptor file;
    uid_t owner = 0;
    char buffer[65536];
    std::size_t begin = 0;
    std::size_t end = 0;
    // Where the next read starts, and where the first pass found the end.
    std::uintmax_t offset = 0;
    std::uintmax_t limit = UINTMAX_MAX;
    bool ended = false;
    std::uintmax_t lineNumber = 0;
};

// The lines of the log without their line breaks, empty lines left out; a last line without
// its break is kept as it is (it is torn). A log that does not exist, or whose directory does
// not, has no lines. False, with the reason in error, when it exists and cannot be read or is
// refused.
bool ReadLogLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
