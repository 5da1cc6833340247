// update --all and check --all: each printer's run is a single run of its own (update --device
// ID --json --part-of-all), in a child process of this program, so that the printers are worked on
// side by side, each through its own device-library state. The children's messages come through
// with each line headed by the printer's identifier; their summaries make the reports.
//
// A stop signal reaches every child that runs (a child in its transfer finishes it, one not
// writing yet ends at once), and no printer is begun after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/child_report.h"
#include "cli/command_line.h"
#include "cli/run_report.h"

class ConsoleOutput;
class InterruptionSignals;
class SpawnedProcess;

class SideBySideRun {
  public:
    SideBySideRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                  InterruptionSignals& signals);
    ~SideBySideRun();
    SideBySideRun(const SideBySideRun&) = delete;
    SideBySideRun& operator=(const SideBySideRun&) = delete;

    // Runs each printer of the list, at most --jobs of them at once, and waits for all it
    // began; a report for each printer, in the order of the list, those that a stop left
    // before they were begun included.
    std::vector<RunReport> Run(const std::vector<std::string>& ids);
    // The first signal that came, 0 when none did.
    int StoppingSignal() const { return stoppingSignal; }

    // The arguments of the child for one printer, its name first.
    static std::vector<std::string> ChildArguments(const ConsoleCommandLine& commandLine,
                                                   const std::string& id);

  private:
    struct Printer;

    void Begin(Printer& printer);
    // Reads what the child has written so far; true once it has ended, and reaped.
    bool ReadChild(Printer& printer);
    // Its messages, each whole line headed by its identifier; at the end, the rest too.
    void PassOnMessages(Printer& printer, bool atEnd);
    void TakeSignals();
    std::vector<int> Descriptors() const;

    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    InterruptionSignals& signals;
    std::vector<std::unique_ptr<Printer>> printers;
    int stoppingSignal = 0;
};
