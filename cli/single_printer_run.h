// An update or a check of one printer: the one attached, or the one named by --device. It is
// a run of its own, with its own host, report and history line; each printer of --all is run
// so, in a child process (cli/every_printer_run.h).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "cli/run_record.h"
#include "cli/run_report.h"
#include "cli/run_result.h"

class ConsoleOutput;
class InterruptionGate;

class SinglePrinterRun {
  public:
    // Runs under the gate's hold, which it lets go of while the printer is worked on.
    SinglePrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                     InterruptionGate& gate, std::unique_lock<std::mutex>& hold,
                     std::chrono::steady_clock::time_point start);

    // The exit status.
    int Run();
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

    const ConsoleCommandLine& commandLine;
    ConsoleOutput& output;
    InterruptionGate& gate;
    std::unique_lock<std::mutex>& hold;
    std::chrono::steady_clock::time_point start;
    RunRecord record;
    RunResult result;
    // The host of the printer being updated or checked.
    std::optional<ConsoleHost> host;
    std::optional<std::string> currentId;
};
