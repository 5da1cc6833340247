#include "cli/console_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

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
#include "usb/usb_library.h"

namespace {

class ConsoleRun {
  public:
    ConsoleRun(const ConsoleCommandLine& commandLine, InterruptionSignals& signals)
        : commandLine(commandLine),
          output(stderr, IsTerminal(stderr)),
          gate(signals, output, [this](int signalNumber) { EndInterrupted(signalNumber); }),
          clock(gate),
          host(output, gate),
          start(std::chrono::steady_clock::now()) {}

    int Execute();

  private:
    int Update(CLutUpdate& update);
    int Check(CLutUpdate& update);
    void ListSegments(const CLutUpdate& update, RunReport& report);
    RunReport Report(const char* outcome, int exitStatus, UINT messageId,
                     std::string message = {}) const;
    int Finish(RunReport report);
    // Finishes with the outcome of the message that ended the update or check.
    int FinishWithOutcome(UINT messageId);
    [[noreturn]] void EndInterrupted(int signalNumber);

    const ConsoleCommandLine& commandLine;
    ConsoleOutput output;
    InterruptionGate gate;
    InterruptibleClock clock;
    ConsoleHost host;
    std::chrono::steady_clock::time_point start;
};

int ConsoleRun::Execute() {
    // Held for the rest of the process; the kernel releases it however the process ends.
    static const SingleInstanceGuard guard(kConsoleGuardName);
    if (guard.result() == SingleInstanceGuard::Result::AlreadyRunning) {
        output.Line(std::string(kConsoleProgramName) +
                    ": another update or check is running for this user; try again once it "
                    "has ended");
        return Finish(Report("already-running", kExitAlreadyRunning, 0));
    }
    if (guard.result() != SingleInstanceGuard::Result::Acquired) {
        output.Line(std::string(kConsoleProgramName) +
                    ": cannot take the lock that keeps a second update from running (" +
                    (guard.lockPath().empty() ? std::string("no private directory for it")
                                              : guard.lockPath()) +
                    ")");
        return Finish(Report("lock-failed", kExitLockFailed, 0));
    }
    if (!usbLibrary.Bind(kUsbLibraryName)) {
        output.Line(std::string("Error: ") + kLibraryNotFoundText);
        return Finish(Report("library-not-found", kExitLibraryNotFound, 0, kLibraryNotFoundText));
    }

    const ScopedClock clockInPlace(clock);
    CLutUpdate update(host);
    update.Initialise();
    return commandLine.command == ConsoleCommand::Check ? Check(update) : Update(update);
}

int ConsoleRun::Update(CLutUpdate& update) {
    const UINT messageId = update.Download();
    if (messageId == 0) {
        output.Line(std::string(kConsoleProgramName) +
                    ": the LUT image is missing from this program; nothing was written");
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
    const UINT messageId = update.Check();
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
    report.before = host.Before();
    report.after = host.After();
    return report;
}

int ConsoleRun::Finish(RunReport report) {
    output.EndStatus();
    report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    if (commandLine.json) {
        std::fputs(ToJson(report).c_str(), stdout);
        std::fflush(stdout);
    }
    return report.exitStatus;
}

void ConsoleRun::EndInterrupted(int signalNumber) {
    output.Line(std::string("Interrupted by ") + SignalName(signalNumber) +
                " before anything was written to the printer: the printer is unchanged, and "
                "the connection to it closes as the program ends.");
    const int status = Finish(Report("interrupted", kExitInterruptedBase + signalNumber, 0));
    // The update is left where it stands, deep in its steps; ending the process closes the
    // connection and releases the lock.
    std::exit(status);
}

}  // namespace

int RunConsoleProgram(int argc, char** argv) {
    // First of all, so that no signal finds the program without its watch.
    InterruptionSignals signals;

    std::vector<std::string_view> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    const ConsoleCommandLine commandLine = ParseConsoleCommandLine(arguments);
    if (commandLine.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", kConsoleProgramName, commandLine.error.c_str(),
                     UsageHint().c_str());
        return kExitUsage;
    }
    ConsoleRun run(commandLine, signals);
    return run.Execute();
}
