#include "cli/console_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/interruption.h"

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
    const auto [rest, error] = std::from_chars(text, end, columns);
    return error == std::errc() && rest == end && columns > 0 ? columns : 0;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string printable = text;
    for (char& c : printable) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return printable;
}

StreamKind KindOfStream(std::FILE* stream) {
    StreamKind kind;
    if (!IsTerminal(stream)) {
        return kind;
    }
    const char* term = std::getenv("TERM");
    kind.rewrites = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        kind.columns = size.ws_col;
    } else {
        kind.columns = ColumnsFromEnvironment();
    }
    if (kind.columns <= 0) {
        kind.columns = kDefaultColumns;
    }
    return kind;
}

ConsoleOutput::~ConsoleOutput() {
    EndStatus();
}

int ConsoleOutput::StatusWidth() const {
    const int columns = kind.columns > 0 ? kind.columns : kDefaultColumns;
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
    status.clear();
}

void ConsoleOutput::Put(const std::string& text) {
    if (!failed && std::fputs(text.c_str(), stream) == EOF) {
        failed = true;
    }
}

void ConsoleOutput::Flush() {
    if (!failed && std::fflush(stream) == EOF) {
        failed = true;
    }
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
