// Standard error as the console program writes to it: whole lines, and on a terminal one
// status line below them that is rewritten in place. A line written while the status line
// is shown goes above it, and the status line is drawn again under it.
#pragma once

#include <cstdio>
#include <string>

// Text from the printer as it may be shown on a terminal: every byte outside printable ASCII
// becomes '?', so that a name can carry no control sequence.
std::string PrintableText(const std::string& text);

class ConsoleOutput {
  public:
    ConsoleOutput(std::FILE* stream, bool terminal) : stream(stream), terminal(terminal) {}
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    bool IsTerminal() const { return terminal; }

    // Text of one or more lines (line breaks kept); a final line break is added.
    void Line(const std::string& text);
    // Replaces the status line (on a terminal only; elsewhere nothing happens).
    void Status(const std::string& text);
    // Leaves the status line on screen as it is and goes on below it.
    void EndStatus();

  private:
    void Erase();
    void Draw();

    std::FILE* stream;
    bool terminal;
    std::string status;
    bool statusShown = false;
};
