// An update or a check of printers: the one attached or the one named, or every one attached
// with a summary. Each printer's run is a single run of its own, with its own host, report and
// history line; --all gathers the reports of those runs, each made by a child process of its
// own (cli/side_by_side_run.h).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "cli/run_report.h"
#include "update/update_history.h"

class ConsoleOutput;
class InterruptionGate;
class InterruptionSignals;

class PrinterRun {
  public:
    // Runs under the gate's hold, which it lets go of while a printer is worked on.
    PrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output, InterruptionGate& gate,
               std::unique_lock<std::mutex>& hold, std::chrono::steady_clock::time_point start);

    // --device ID, and without it the one printer attached; the exit status.
    int RunOne();
    // --all: every printer side by side, then the summary; the exit status. The stop signals
    // are taken from signals here, not through the gate.
    int RunEvery(InterruptionSignals& signals);
    // The run ends as that report says before any printer was opened, with text for an
    // ending without a message (the device library missing).
    int EndBeforeStart(const UpdateReport& ending, const std::string& text);
    // A signal before anything was written: the run ends here. Runs under the gate's hold,
    // on the watcher's thread, while the update stands wherever it was.
    [[noreturn]] void EndInterrupted(int signalNumber);

  private:
    // The printer the library reaches now (the only one, or the one chosen), updated or
    // checked; its report, stamped and in the history, not yet written out.
    RunReport RunPrinter(std::optional<std::string> id);
    // The run ends with the message and its reason, as the update would, with no printer
    // opened; its report, stamped and in the history, not yet written out.
    RunReport EndBeforeOpening(UINT messageId, const std::string& reason);
    RunReport Update(CLutUpdate& update);
    RunReport Check(CLutUpdate& update);
    RunReport Report(const UpdateReport& ending, int signalNumber = 0,
                     const std::string& text = {}) const;
    // The elapsed time of the printer's run and its final line in the history; an
    // interruption names its signal.
    void Conclude(RunReport& report, const UpdateReport& ending, int signalNumber = 0);
    // The run's final line in the history; a history that cannot be written is only said.
    void RecordInHistory(const RunReport& report, const UpdateReport& ending, int signalNumber);
    // The lines of a new run in the history, of the printer being worked on.
    void StartLines();
    // The summary of one printer's run, when asked for; the exit status.
    int Finish(const RunReport& report);
    int FinishEvery(std::vector<RunReport> results);
    // Says so when the library gives no printer identifiers.
    bool LacksIdentifiers(const char* what);
    // Lines of a result (the segments of a check, the summary of --all): on standard output,
    // unless that carries the JSON summary, which holds them, or --quiet says nothing.
    void ShowResult(const std::vector<std::string>& lines);
    // The status of a run whose result did not reach standard output whole.
    int StatusWithResult(int status) const;

    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    InterruptionGate& gate;
    std::unique_lock<std::mutex>& hold;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point printerStart;
    // The host of the printer being updated or checked, a fresh one for each.
    std::optional<ConsoleHost> host;
    std::optional<std::string> currentId;
    // The history's lines of the printer's run: its start and its end carry one run
    // identifier.
    std::optional<RunHistory> lines;
    // With --all, the signal that stopped the run (0 when none did).
    int stoppingSignal = 0;
    bool resultLost = false;
};

// Writes text to standard output, which must take it whole: false when its reader did not
// take it in time (a stop signal that ends the wait is no fault of the reader's).
bool WriteRequired(const std::string& text);
// The same, given up on when the reader takes nothing for idleLimitMs.
bool WriteWithin(const std::string& text, int idleLimitMs);
