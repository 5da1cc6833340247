#include "cli/console_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/interruption_gate.h"
#include "cli/metrics_command.h"
#include "cli/printer_list.h"
#include "cli/printer_run.h"
#include "cli/released_hold.h"
#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "platform/system/signal_watcher.h"
#include "platform/text/printable_text.h"
#include "update/run_endings.h"
#include "update/update_report.h"
#include "usb/library_failure.h"
#include "usb/printer_directory.h"
#include "usb/usb_library.h"

namespace {

// A run of a command that reaches printers: the output and the interruption gate it runs
// under, the binding of the device library, and the command.
class ConsoleRun {
  public:
    ConsoleRun(const ConsoleCommandLine& commandLine, InterruptionSignals& signals)
        : commandLine(commandLine),
          output(stderr, KindOfStream(stderr)),
          gate(output, [this](int signalNumber) { EndInterrupted(signalNumber); }),
          printers(commandLine, output, gate, hold, std::chrono::steady_clock::now()),
          signals(signals) {
        output.SetVerbosity(VerbosityOf(commandLine));
    }

    int Execute();

  private:
    static Verbosity VerbosityOf(const ConsoleCommandLine& commandLine);
    int Start();
    // list and metrics, which look at the printers and write nothing to them.
    bool LooksOnly() const;
    int List();
    // Runs under the gate's hold, on the watcher's thread.
    [[noreturn]] void EndInterrupted(int signalNumber);

    const ConsoleCommandLine& commandLine;
    ConsoleOutput output;
    InterruptionGate gate;
    // The console's own code runs under this hold; the update runs without it.
    std::unique_lock<std::mutex> hold;
    PrinterRun printers;
    InterruptionSignals& signals;
    // Last, so that it is stopped first, while everything it may touch is still there.
    std::optional<SignalWatcher> watcher;
};

Verbosity ConsoleRun::VerbosityOf(const ConsoleCommandLine& commandLine) {
    if (commandLine.quiet) {
        return Verbosity::Quiet;
    }
    return commandLine.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

int ConsoleRun::Execute() {
    hold = gate.Hold();
    // Started under the hold, so that a signal that comes at once waits for the run to be set.
    // --all takes the signals itself, beside its children's output.
    if (!commandLine.all) {
        watcher.emplace(signals, [this](int signalNumber) { gate.Deliver(signalNumber); });
    }
    const int status = Start();
    gate.Finish();
    // The watcher is stopped as the run goes; it must be able to take the hold meanwhile.
    hold.unlock();
    return status;
}

int ConsoleRun::Start() {
    // No lock of its own: the device library's hold on the printer keeps a second update
    // of the same printer out, and leaves other printers free.
    if (!usbLibrary.Bind(kUsbLibraryName)) {
        const std::string detail = DescribeLibraryFailure(usbLibrary, kUsbLibraryName);
        output.Line(std::string("Error: ") + kLibraryNotFoundText, Importance::Failure);
        output.Line(detail, Importance::Failure);
        return printers.EndBeforeStart(ReportOfEnding(RunEnding::LibraryNotFound, 0, detail),
                                       kLibraryNotFoundText);
    }
    if (LooksOnly()) {
        return List();
    }
    return commandLine.all ? printers.RunEvery(signals) : printers.RunOne();
}

bool ConsoleRun::LooksOnly() const {
    return commandLine.command == ConsoleCommand::List ||
           commandLine.command == ConsoleCommand::Metrics;
}

int ConsoleRun::List() {
    if (!PrinterDirectory::Available()) {
        output.Line(NoIdentifiersLine(CommandName(commandLine.command)), Importance::Failure);
        return RowOf(RunEnding::NoIdentifiers).exitStatus;
    }
    std::vector<ListedPrinter> listed;
    PrinterMetricsRead metrics;
    {
        // The printers are asked, and the histories read, without the hold, so that a signal
        // ends the run at once.
        const ReleasedHold released(hold);
        listed = LookAtAttachedPrinters();
        if (commandLine.command == ConsoleCommand::Metrics) {
            metrics = ReadPrinterMetrics(listed, commandLine.historyFiles, nullptr);
        }
    }
    std::FILE* result = StandardOutputResult().File();
    if (result == nullptr) {
        return kExitOutputFailed;
    }
    if (commandLine.command == ConsoleCommand::Metrics) {
        return StatusOfResult(WriteMetrics(metrics, commandLine.output, result, output));
    }
    return StatusOfResult(WritePrinterList(listed, commandLine.json, result, output));
}

void ConsoleRun::EndInterrupted(int signalNumber) {
    if (LooksOnly()) {
        output.Line(std::string("Interrupted by ") + SignalName(signalNumber) + ".",
                    Importance::Failure);
        std::_Exit(ExitStatusOf(RunEnding::StoppedBeforeWriting, CommandName(commandLine.command),
                                signalNumber));
    }
    printers.EndInterrupted(signalNumber);
}

}  // namespace

int RunConsoleProgram(int argc, char** argv) {
    // First of all, so that no signal finds the program without its watch, and before any
    // thread starts, so that every thread has them blocked.
    InterruptionSignals signals;

    std::vector<std::string_view> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    const ConsoleCommandLine commandLine = ParseConsoleCommandLine(arguments);
    if (commandLine.help || commandLine.version) {
        StandardOutputResult().Write(commandLine.help ? HelpText(commandLine.command)
                                                      : VersionText());
        return StatusOfResult(0);
    }
    if (!commandLine.error.empty()) {
        StandardErrorWriter().Write(std::string(kConsoleProgramName) + ": " + commandLine.error +
                                    "\n" + UsageHint());
        StandardErrorWriter().Finish(ConsoleOutput::kFinalWaitMs);
        return kExitUsage;
    }
    if (commandLine.command == ConsoleCommand::History) {
        std::FILE* result = StandardOutputResult().File();
        const MessageStream messages;
        const int status =
            result == nullptr
                ? kExitOutputFailed
                : StatusOfResult(ShowHistory(
                      {commandLine.json, commandLine.device, commandLine.historyFiles},
                      [&signals] { return signals.Take(); }, result, messages.File()));
        std::fflush(messages.File());
        StandardErrorWriter().Finish(ConsoleOutput::kFinalWaitMs);
        return status;
    }
    ConsoleRun run(commandLine, signals);
    return run.Execute();
}
