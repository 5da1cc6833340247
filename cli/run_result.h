// What a printer command gives its reader as its result: lines on standard output (the
// segments of a check, the summary of --all), the JSON summary, and the exit status, which
// says so when that result did not reach the reader whole.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run_report.h"

class ConsoleOutput;

class RunResult {
  public:
    RunResult(const ConsoleCommandLine& commandLine, ConsoleOutput& output)
        : commandLine(commandLine), output(output) {}

    // Lines of the result: on standard output, unless that carries the JSON summary, which
    // holds them, or --quiet says nothing.
    void Show(const std::vector<std::string>& lines);
    // The summary of one printer's run, when asked for; the exit status.
    int Finish(const RunReport& report);
    // The status of a run whose result did not reach standard output whole.
    int StatusWith(int status) const;

  private:
    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    bool lost = false;
};

// Writes text to standard output, which must take it whole: false when its reader did not
// take it in time (a stop signal that ends the wait is no fault of the reader's).
bool WriteRequired(const std::string& text);
// The same, given up on when the reader takes nothing for idleLimitMs.
bool WriteWithin(const std::string& text, int idleLimitMs);
