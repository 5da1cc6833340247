// update --all and check --all: every printer attached, each run side by side in a child
// process of its own (cli/side_by_side_run.h), then the summary of their reports, and with
// --json the summary of them all.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/run_record.h"
#include "cli/run_report.h"
#include "cli/run_result.h"

class ConsoleOutput;
class InterruptionSignals;

class EveryPrinterRun {
  public:
    EveryPrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                    std::chrono::steady_clock::time_point start);

    // The exit status. The stop signals are taken from signals here, beside the children's
    // output, not through the interruption gate.
    int Run(InterruptionSignals& signals);
    // The run ends as that report says before any printer was begun, with text for an
    // ending without a message (the device library missing).
    int EndBeforeStart(const UpdateReport& ending, const std::string& text);

  private:
    // The segments of each check and the summary of the reports, and with --json the
    // summary of them all; the exit status.
    int Summarise(std::vector<RunReport> results, int stoppingSignal);
    RunReport Report(const UpdateReport& ending, const std::string& text = {}) const;

    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    std::chrono::steady_clock::time_point start;
    RunRecord record;
    RunResult result;
};
