// Standard error as the console program writes to it: whole lines, and on a terminal that
// can rewrite a line one status line below them, rewritten in place. A line written while
// the status line is shown goes above it, and the status line is drawn again under it.
//
// Nothing written here waits for the reader: what standard error does not take at once is
// kept in a small buffer, and dropped once that is full (platform/system/non_blocking_writer.h), so
// that a reader that stops reading never holds up the printer. What is kept is written at
// the end, for a short while at most, with a line that says how much was left out.
//
// The output is not locked of its own: the console program writes to it only under the
// interruption gate's hold (cli/interruption_gate.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/system/writer_streams.h"
#include "platform/text/printable_text.h"

class NonBlockingWriter;

// How long a result on standard output (a table, the list, the metrics, a JSON summary, the
// help) is waited for while its reader takes none of it; then it is given up, and the command
// ends with 74.
constexpr int kResultWaitMs = 10000;

// Standard output as the console writes its results there, made on first use: written with
// the process's one stream of it, never waited for longer than kResultWaitMs of a reader's
// silence, and not at all once a stop signal has come.
ResultStream& StandardOutputResult();

// The status of a command that has no run of its own (list, history, metrics, --help,
// --version), from its own status and how its result went: 74 when the reader did not take
// it, 128 plus the signal's number when a stop ended the wait for the reader (nothing was
// written to a printer), its own status otherwise.
int StatusOfResult(int status);

// How much the console says: --quiet, the default, --verbose.
enum class Verbosity { Quiet, Normal, Verbose };

// What a line is, for the verbosity that shows it.
enum class Importance {
    // Shown even with --quiet: the message that ended a run in failure and its reason.
    Failure,
    // What a run does and finds, as by default.
    Normal,
    // Shown with --verbose only: the trace of the frames.
    Detail,
};

// How a stream takes the status line.
struct StreamKind {
    // A terminal that takes a carriage return and the erase sequence (not TERM=dumb).
    bool rewrites = false;
    // Its width in columns, for a status line that must fit; 0 when not known.
    int columns = 0;
};

// A stream is treated as such a terminal only when it is one and TERM names a terminal that
// is not "dumb"; its width is the terminal's own, else COLUMNS, else 80.
StreamKind KindOfStream(std::FILE* stream);

class ConsoleOutput {
  public:
    // Standard error goes through the process's one writer of it; another stream through a
    // writer of its own.
    ConsoleOutput(std::FILE* stream, StreamKind kind);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    void SetVerbosity(Verbosity level) { verbosity = level; }
    Verbosity GetVerbosity() const { return verbosity; }
    // Whether a status line is rewritten in place; otherwise progress is written as lines.
    bool Rewrites() const { return kind.rewrites; }
    // The widest status line that fits without wrapping (one column is left for the cursor).
    int StatusWidth() const;

    // Text of one or more lines (line breaks kept); a final line break is added. Left out
    // when the verbosity does not show lines of that importance.
    void Line(const std::string& text, Importance importance = Importance::Normal);
    // Replaces the status line, cut to fit (where lines are rewritten, and not with --quiet;
    // elsewhere nothing happens).
    void Status(const std::string& text);
    // Leaves the status line on screen as it is and goes on below it.
    void EndStatus();

    // Whether a write has failed (a reader gone, a full disk). The first failure is noted and
    // nothing more is written: the run goes on to its end all the same.
    bool WriteFailed() const { return failed; }
    // How many lines (or status lines) the reader did not take in time and were left out.
    std::size_t LeftOut() const;

    // How long the end of a run waits for a reader that takes nothing of what is kept back.
    static constexpr int kFinalWaitMs = 1000;

  private:
    bool Shows(Importance importance) const;
    void Put(const std::string& text);
    void Flush();
    void Erase();
    void Draw();

    std::unique_ptr<NonBlockingWriter> ownWriter;
    NonBlockingWriter& writer;
    StreamKind kind;
    // What goes out with the next flush, in one write.
    std::string unwritten;
    Verbosity verbosity = Verbosity::Normal;
    std::string status;
    bool statusShown = false;
    bool failed = false;
};
