#include "cli/console_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

// The start-up texts and the guard's name are the desktop program's; only constants are
// taken from there.
#include "cli/command_line.h"
#include "cli/console_host.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/interruption_gate.h"
#include "cli/run_report.h"
#include "platform/clock.h"
#include "platform/interruption.h"
#include "platform/resources.h"
#include "platform/single_instance.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/update_outcomes.h"
#include "usb/library_failure.h"
#include "usb/usb_library.h"

namespace {

// Writes text to standard output, which must take it whole: false when it did not.
bool WriteRequired(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) != EOF;
    return std::fflush(stdout) != EOF && written;
}

class ConsoleRun {
  public:
    ConsoleRun(const ConsoleCommandLine& commandLine, InterruptionSignals& signals)
        : commandLine(commandLine),
          output(stderr, KindOfStream(stderr)),
          gate(output, [this](int signalNumber) { EndInterrupted(signalNumber); }),
          host(output, gate),
          start(std::chrono::steady_clock::now()),
          signals(signals) {
        output.SetVerbosity(VerbosityOf(commandLine));
    }

    int Execute();

  private:
    static Verbosity VerbosityOf(const ConsoleCommandLine& commandLine);
    int Start();
    int Update(CLutUpdate& update);
    int Check(CLutUpdate& update);
    void ListSegments(const CLutUpdate& update, RunReport& report);
    RunReport Report(const char* outcome, int exitStatus, UINT messageId,
                     std::string message = {}) const;
    int Finish(RunReport report);
    // Finishes with the outcome of the message that ended the update or check.
    int FinishWithOutcome(UINT messageId);
    // Runs under the gate's hold, on the watcher's thread.
    [[noreturn]] void EndInterrupted(int signalNumber);

    const ConsoleCommandLine& commandLine;
    ConsoleOutput output;
    InterruptionGate gate;
    ConsoleHost host;
    std::chrono::steady_clock::time_point start;
    // The console's own code runs under this hold; the update runs without it.
    std::unique_lock<std::mutex> hold;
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
    watcher.emplace(signals, gate);
    const int status = Start();
    gate.Finish();
    // The watcher is stopped as the run goes; it must be able to take the hold meanwhile.
    hold.unlock();
    return status;
}

int ConsoleRun::Start() {
    // Held for the rest of the process; the kernel releases it however the process ends.
    static const SingleInstanceGuard guard(kConsoleGuardName);
    if (guard.result() == SingleInstanceGuard::Result::AlreadyRunning) {
        output.Line(std::string(kConsoleProgramName) +
                        ": another update or check is running for this user; try again once "
                        "it has ended",
                    Importance::Failure);
        return Finish(Report("already-running", kExitAlreadyRunning, 0));
    }
    if (guard.result() != SingleInstanceGuard::Result::Acquired) {
        output.Line(std::string(kConsoleProgramName) +
                        ": cannot take the lock that keeps a second update from running (" +
                        (guard.lockPath().empty() ? std::string("no private directory for it")
                                                  : guard.lockPath()) +
                        ")",
                    Importance::Failure);
        return Finish(Report("lock-failed", kExitLockFailed, 0));
    }
    if (!usbLibrary.Bind(kUsbLibraryName)) {
        const std::string detail = DescribeLibraryFailure(usbLibrary, kUsbLibraryName);
        output.Line(std::string("Error: ") + kLibraryNotFoundText, Importance::Failure);
        output.Line(detail, Importance::Failure);
        RunReport report =
            Report("library-not-found", kExitLibraryNotFound, 0, kLibraryNotFoundText);
        report.detail = detail;
        return Finish(std::move(report));
    }

    CLutUpdate update(host);
    update.Initialise();
    return commandLine.command == ConsoleCommand::Check ? Check(update) : Update(update);
}

int ConsoleRun::Update(CLutUpdate& update) {
    hold.unlock();
    const UINT messageId = update.Download();
    hold.lock();
    if (messageId == 0) {
        output.Line(std::string(kConsoleProgramName) +
                        ": the LUT image is missing from this program; nothing was written",
                    Importance::Failure);
    }
    return FinishWithOutcome(messageId);
}

int ConsoleRun::FinishWithOutcome(UINT messageId) {
    const UpdateOutcome* outcome = FindUpdateOutcome(messageId);
    if (outcome == nullptr) {
        outcome = FindUpdateOutcome(kMessageFailed);
    }
    return Finish(Report(outcome->name, outcome->exitStatus, outcome->messageId));
}

int ConsoleRun::Check(CLutUpdate& update) {
    hold.unlock();
    const UINT messageId = update.Check();
    hold.lock();
    RunReport report;
    if (messageId == 0) {
        report = Report("update-needed", kExitUpdateNeeded, 0);
        report.updateNeeded = true;
    } else if (messageId == kMessageAlreadyUpToDate) {
        report = Report("up-to-date", 0, messageId);
        report.updateNeeded = false;
    } else {
        return FinishWithOutcome(messageId);
    }
    ListSegments(update, report);
    output.Line(*report.updateNeeded
                    ? "An update is needed: the printer does not hold the expected versions."
                    : "No update is needed: the printer holds the expected versions.");
    return Finish(std::move(report));
}

void ConsoleRun::ListSegments(const CLutUpdate& update, RunReport& report) {
    output.Line("Segment  Held      Expected");
    for (int index = 0; index < kLutSegmentCount; ++index) {
        const bool compared = kLutSegments[static_cast<std::size_t>(index)].updated;
        const std::string held = update.InstalledVersions().Name(index);
        const std::string expected = update.GetExpectedName(static_cast<UINT>(index));
        std::string line = std::to_string(index);
        line.insert(0, 7 - line.size(), ' ');
        std::string shownHeld = PrintableText(held);
        shownHeld.resize(std::max<std::size_t>(shownHeld.size(), 8), ' ');
        line += "  " + shownHeld + "  ";
        if (!compared) {
            line += "(not compared)";
        } else {
            line += expected + (held == expected ? "" : "  differs");
        }
        output.Line(line);
        report.segments.push_back({index, held, expected, compared});
    }
}

RunReport ConsoleRun::Report(const char* outcome, int exitStatus, UINT messageId,
                             std::string message) const {
    RunReport report;
    report.command = CommandName(commandLine.command);
    report.outcome = outcome;
    report.exitStatus = exitStatus;
    report.messageId = messageId;
    report.message = messageId != 0 ? LoadCatalogueText(messageId) : std::move(message);
    report.detail = host.Detail();
    report.before = host.Before();
    report.after = host.After();
    return report;
}

int ConsoleRun::Finish(RunReport report) {
    output.EndStatus();
    report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    // The summary is what a script reads: when it cannot be written the run says so by its
    // status, after the update has gone to its end.
    if (commandLine.json && !WriteRequired(ToJson(report))) {
        return kExitOutputFailed;
    }
    return report.exitStatus;
}

void ConsoleRun::EndInterrupted(int signalNumber) {
    output.Line(std::string("Interrupted by ") + SignalName(signalNumber) +
                    " before anything was written to the printer: the printer is unchanged, "
                    "and the connection to it closes as the program ends.",
                Importance::Failure);
    const int status = Finish(Report("interrupted", kExitInterruptedBase + signalNumber, 0));
    // The update is left where it stands on the other thread, perhaps in a read that waits
    // for the printer; ending the process at once closes the connection and releases the lock.
    std::_Exit(status);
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
    if (commandLine.help) {
        return WriteRequired(HelpText()) ? 0 : kExitOutputFailed;
    }
    if (commandLine.version) {
        return WriteRequired(VersionText()) ? 0 : kExitOutputFailed;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", kConsoleProgramName, commandLine.error.c_str(),
                     UsageHint().c_str());
        return kExitUsage;
    }
    ConsoleRun run(commandLine, signals);
    return run.Execute();
}
