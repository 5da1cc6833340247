/*
 * Puts the console's lines and its one status line on a stream, and turns the way a result on
 * standard output went into an exit status. What a call has to write is gathered by Put and goes
 * out with one Flush, so that erasing the status line, the new text and the redrawn status line
 * reach the writer together. Erase and Draw keep statusShown in step with the screen, and the
 * first failed write stops both Put and Flush for good.
 */
#include "cli/console_output.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "cli/exit_status.h"
#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "platform/system/terminal.h"
#include "update/run_endings.h"

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";
constexpr int kDefaultColumns = 80;

int ColumnsFromEnvironment() {
    const char* text = std::getenv("COLUMNS");
    if (text == nullptr) {
        return 0;
    }
    int columns = 0;
    const char* end = text + std::strlen(text);
    // The whole value must be a number above zero: "120" gives 120, while "120x" stops short of
    // the end and gives 0, as an empty, negative or too large value does. The caller takes 0 as
    // not known.
    const auto [rest, error] = std::from_chars(text, end, columns);
    return error == std::errc() && rest == end && columns > 0 ? columns : 0;
}

}  // namespace

ResultStream& StandardOutputResult() {
    static ResultStream result(STDOUT_FILENO, kResultWaitMs);
    return result;
}

int StatusOfResult(int status) {
    switch (StandardOutputResult().Flush()) {
        case ResultStream::Delivery::Whole:
            return status;
        case ResultStream::Delivery::NotTaken:
            return kExitOutputFailed;
        case ResultStream::Delivery::Stopped:
            break;
    }
    // The wait has seen the stop: its number follows at once.
    return RowOf(RunEnding::StoppedBeforeWriting).exitStatus + StopSignalOnceKnown(1000);
}

StreamKind KindOfStream(std::FILE* stream) {
    StreamKind kind;
    if (!IsTerminal(stream)) {
        return kind;
    }
    const char* term = std::getenv("TERM");
    kind.rewrites = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    kind.columns = TerminalColumns(stream);
    if (kind.columns <= 0) {
        kind.columns = ColumnsFromEnvironment();
    }
    if (kind.columns <= 0) {
        kind.columns = kDefaultColumns;
    }
    return kind;
}

// ownWriter is declared before writer and so is set up by the time writer is bound to it; for
// standard error it stays null and the shared writer is taken.
ConsoleOutput::ConsoleOutput(std::FILE* stream, StreamKind kind)
    : ownWriter(stream == stderr ? nullptr : std::make_unique<NonBlockingWriter>(fileno(stream))),
      writer(ownWriter ? *ownWriter : StandardErrorWriter()),
      kind(kind) {}

ConsoleOutput::~ConsoleOutput() {
    EndStatus();
    // The run is over: what the reader is behind with may wait for it a little now.
    writer.Finish(kFinalWaitMs);
}

std::size_t ConsoleOutput::LeftOut() const {
    return writer.DroppedTexts();
}

int ConsoleOutput::StatusWidth() const {
    const int columns = kind.columns > 0 ? kind.columns : kDefaultColumns;
    // 80 columns give 79; a width of 1 still gives 1, so the cut in Status never goes down to
    // nothing.
    return columns > 1 ? columns - 1 : 1;
}

bool ConsoleOutput::Shows(Importance importance) const {
    switch (importance) {
        case Importance::Failure:
            return true;
        case Importance::Normal:
            return verbosity != Verbosity::Quiet;
        case Importance::Detail:
            return verbosity == Verbosity::Verbose;
    }
    return false;
}

void ConsoleOutput::Line(const std::string& text, Importance importance) {
    if (!Shows(importance)) {
        return;
    }
    // Erase clears only the screen; the text stays in status, from which Draw restores it below
    // the new line.
    Erase();
    Put(text);
    Put("\n");
    Draw();
    Flush();
}

void ConsoleOutput::Status(const std::string& text) {
    if (!kind.rewrites || verbosity == Verbosity::Quiet) {
        return;
    }
    status = text.substr(0, static_cast<std::size_t>(StatusWidth()));
    Erase();
    Draw();
    Flush();
}

void ConsoleOutput::EndStatus() {
    if (statusShown) {
        Put("\n");
        Flush();
    }
    statusShown = false;
    // Forgetting the text as well keeps the next Line from drawing the ended status again.
    status.clear();
}

void ConsoleOutput::Put(const std::string& text) {
    if (!failed) {
        unwritten += text;
    }
}

void ConsoleOutput::Flush() {
    if (!failed && !unwritten.empty() && !writer.Write(unwritten)) {
        failed = true;
    }
    unwritten.clear();
}

void ConsoleOutput::Erase() {
    if (statusShown) {
        Put(kEraseLine);
        statusShown = false;
    }
}

void ConsoleOutput::Draw() {
    if (kind.rewrites && !status.empty()) {
        Put(status);
        statusShown = true;
    }
}
