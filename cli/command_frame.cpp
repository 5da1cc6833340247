#include "cli/command_frame.h"

#include <cstdio>

#include "cli/printer_list.h"
#include "update/run_endings.h"
#include "usb/library_failure.h"
#include "usb/printer_directory.h"
#include "usb/usb_library.h"

namespace {

Verbosity VerbosityOf(const ConsoleCommandLine& commandLine) {
    if (commandLine.quiet) {
        return Verbosity::Quiet;
    }
    return commandLine.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

}  // namespace

CommandFrame::CommandFrame(const ConsoleCommandLine& commandLine, InterruptionSignals& signals)
    : output(stderr, KindOfStream(stderr)),
      gate(output, [this](int signalNumber) { endInterrupted(signalNumber); }),
      signals(signals) {
    output.SetVerbosity(VerbosityOf(commandLine));
}

int CommandFrame::Run(const std::function<int()>& command,
                      InterruptionGate::EndRun endInterruptedBy) {
    hold = gate.Hold();
    // Started under the hold, so that a signal that comes at once waits for the run to be set.
    endInterrupted = std::move(endInterruptedBy);
    if (endInterrupted) {
        watcher.emplace(signals, [this](int signalNumber) { gate.Deliver(signalNumber); });
    }
    const int status = command();
    gate.Finish();
    // The watcher is stopped as the run goes; it must be able to take the hold meanwhile.
    hold.unlock();
    watcher.reset();
    return status;
}

bool CommandFrame::BindLibrary(UpdateReport& ending) {
    // No lock of its own: the device library's hold on the printer keeps a second update
    // of the same printer out, and leaves other printers free.
    if (usbLibrary.Bind(kUsbLibraryName)) {
        return true;
    }
    const std::string detail = DescribeLibraryFailure(usbLibrary, kUsbLibraryName);
    output.Line(std::string("Error: ") + kLibraryNotFoundText, Importance::Failure);
    output.Line(detail, Importance::Failure);
    ending = ReportOfEnding(RunEnding::LibraryNotFound, 0, detail);
    return false;
}

bool LacksIdentifiers(ConsoleOutput& output, const std::string& what) {
    if (PrinterDirectory::Available()) {
        return false;
    }
    output.Line(NoIdentifiersLine(what), Importance::Failure);
    return true;
}
