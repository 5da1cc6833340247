// What a printer's run records: its lines in the history, one run identifier from its start
// to its end, and the elapsed time in its report. A run that ends before any printer is
// worked on has lines of its own all the same.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/run_report.h"
#include "update/update_history.h"

class ConsoleOutput;

class RunRecord {
  public:
    // start is when the run began: the elapsed time of a run that ends before any printer
    // counts from there.
    RunRecord(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
              std::chrono::steady_clock::time_point start)
        : commandLine(commandLine), output(output), printerStart(start) {}

    // The lines of a new run in the history, of the printer about to be worked on (none when
    // no printer is chosen); its elapsed time counts from now.
    RunHistory& Begin(std::optional<std::string> id);
    // The elapsed time of the printer's run and its final line in the history; an
    // interruption names its signal. A history that cannot be written is only said.
    void Conclude(RunReport& report, const UpdateReport& ending, int signalNumber = 0);

  private:
    RunHistory& OpenLines(std::optional<std::string> id);

    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    std::chrono::steady_clock::time_point printerStart;
    std::optional<RunHistory> lines;
};
