#include "cli/console_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/command_frame.h"
#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/every_printer_run.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/metrics_command.h"
#include "cli/printer_list.h"
#include "cli/released_hold.h"
#include "cli/run_report.h"
#include "cli/run_result.h"
#include "cli/single_printer_run.h"
#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "update/run_endings.h"
#include "update/update_report.h"
#include "usb/usb_library.h"

namespace {

// What list or metrics writes once the printers have been looked at; its status.
using LookResult = std::function<int(std::FILE* result, ConsoleOutput& output)>;

// list and metrics look at the printers and write nothing to them: a stop ends them at once,
// and they keep no history. look runs without the hold, so that a signal ends the run at
// once meanwhile; write with it.
int LookAtPrinters(const ConsoleCommandLine& commandLine, InterruptionSignals& signals,
                   const std::function<void()>& look, const LookResult& write) {
    CommandFrame frame(commandLine, signals);
    const std::string command = CommandName(commandLine.command);
    return frame.Run(
        [&] {
            if (UpdateReport ending; !frame.BindLibrary(ending)) {
                return RunResult(commandLine, frame.Output())
                    .Finish(ReportOfRun(command, std::nullopt, ending, 0, kLibraryNotFoundText));
            }
            if (LacksIdentifiers(frame.Output(), command)) {
                return RowOf(RunEnding::NoIdentifiers).exitStatus;
            }
            {
                const ReleasedHold released(frame.Hold());
                look();
            }
            std::FILE* result = StandardOutputResult().File();
            if (result == nullptr) {
                return kExitOutputFailed;
            }
            return write(result, frame.Output());
        },
        [&](int signalNumber) {
            frame.Output().Line(std::string("Interrupted by ") + SignalName(signalNumber) + ".",
                                Importance::Failure);
            std::_Exit(ExitStatusOf(RunEnding::StoppedBeforeWriting, command, signalNumber));
        });
}

int ListPrinters(const ConsoleCommandLine& commandLine, InterruptionSignals& signals) {
    std::vector<ListedPrinter> listed;
    return LookAtPrinters(
        commandLine, signals, [&] { listed = LookAtAttachedPrinters(); },
        [&](std::FILE* result, ConsoleOutput& output) {
            return StatusOfResult(WritePrinterList(listed, commandLine.json, result, output));
        });
}

int ShowMetrics(const ConsoleCommandLine& commandLine, InterruptionSignals& signals) {
    PrinterMetricsRead metrics;
    return LookAtPrinters(
        commandLine, signals,
        [&] {
            metrics =
                ReadPrinterMetrics(LookAtAttachedPrinters(), commandLine.historyFiles, nullptr);
        },
        [&](std::FILE* result, ConsoleOutput& output) {
            return StatusOfResult(WriteMetrics(metrics, commandLine.output, result, output));
        });
}

int ShowHistoryLines(const ConsoleCommandLine& commandLine, InterruptionSignals& signals) {
    std::FILE* result = StandardOutputResult().File();
    const MessageStream messages;
    const int status = result == nullptr
                           ? kExitOutputFailed
                           : StatusOfResult(ShowHistory(
                                 {commandLine.json, commandLine.device, commandLine.historyFiles},
                                 [&signals] { return signals.Take(); }, result, messages.File()));
    std::fflush(messages.File());
    StandardErrorWriter().Finish(ConsoleOutput::kFinalWaitMs);
    return status;
}

int RunSinglePrinter(const ConsoleCommandLine& commandLine, InterruptionSignals& signals) {
    CommandFrame frame(commandLine, signals);
    SinglePrinterRun run(commandLine, frame.Output(), frame.Gate(), frame.Hold(),
                         std::chrono::steady_clock::now());
    return frame.Run(
        [&] {
            if (UpdateReport ending; !frame.BindLibrary(ending)) {
                return run.EndBeforeStart(ending, kLibraryNotFoundText);
            }
            return run.Run();
        },
        [&run](int signalNumber) { run.EndInterrupted(signalNumber); });
}

int RunEveryPrinter(const ConsoleCommandLine& commandLine, InterruptionSignals& signals) {
    CommandFrame frame(commandLine, signals);
    EveryPrinterRun run(commandLine, frame.Output(), std::chrono::steady_clock::now());
    // No watch of the stop signals here: the run takes them itself, beside its children's
    // output.
    return frame.Run(
        [&] {
            if (UpdateReport ending; !frame.BindLibrary(ending)) {
                return run.EndBeforeStart(ending, kLibraryNotFoundText);
            }
            return run.Run(signals);
        },
        nullptr);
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
    switch (commandLine.command) {
        case ConsoleCommand::History:
            return ShowHistoryLines(commandLine, signals);
        case ConsoleCommand::List:
            return ListPrinters(commandLine, signals);
        case ConsoleCommand::Metrics:
            return ShowMetrics(commandLine, signals);
        case ConsoleCommand::Update:
        case ConsoleCommand::Check:
        case ConsoleCommand::None:
            break;
    }
    // A command line without a command is refused by its parser.
    return commandLine.all ? RunEveryPrinter(commandLine, signals)
                           : RunSinglePrinter(commandLine, signals);
}
