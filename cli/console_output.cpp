#include "cli/console_output.h"

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";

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

ConsoleOutput::~ConsoleOutput() {
    EndStatus();
}

void ConsoleOutput::Line(const std::string& text) {
    Erase();
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    Draw();
    std::fflush(stream);
}

void ConsoleOutput::Status(const std::string& text) {
    if (!terminal) {
        return;
    }
    status = text;
    Erase();
    Draw();
    std::fflush(stream);
}

void ConsoleOutput::EndStatus() {
    if (statusShown) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    statusShown = false;
    status.clear();
}

void ConsoleOutput::Erase() {
    if (statusShown) {
        std::fputs(kEraseLine, stream);
        statusShown = false;
    }
}

void ConsoleOutput::Draw() {
    if (terminal && !status.empty()) {
        std::fputs(status.c_str(), stream);
        statusShown = true;
    }
}
