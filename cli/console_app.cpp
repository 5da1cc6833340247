#include "cli/console_app.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/interruption_gate.h"
#include "cli/metrics_command.h"
#include "cli/printer_id.h"
#include "cli/printer_list.h"
#include "cli/run_report.h"
#include "cli/text_columns.h"
#include "platform/clock.h"
#include "platform/interruption.h"
#include "platform/resources.h"
#include "update/ending_reasons.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/update_history.h"
#include "update/update_outcomes.h"
#include "usb/library_failure.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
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
          start(std::chrono::steady_clock::now()),
          printerStart(start),
          signals(signals) {
        output.SetVerbosity(VerbosityOf(commandLine));
    }

    int Execute();

  private:
    static Verbosity VerbosityOf(const ConsoleCommandLine& commandLine);
    int Start();
    // The printer the library reaches now (the only one, or the one chosen), updated or
    // checked; its report, stamped and in the history, not yet written out.
    RunReport RunOne(std::optional<std::string> id);
    // The run ends with the message and its reason, as the update would, with no printer
    // opened; its report, stamped and in the history, not yet written out.
    RunReport EndBeforeOpening(UINT messageId, const std::string& reason);
    RunReport Update(CLutUpdate& update);
    RunReport Check(CLutUpdate& update);
    void ListSegments(const CLutUpdate& update, RunReport& report);
    RunReport Report(const char* outcome, int exitStatus, UINT messageId,
                     std::string message = {}) const;
    // The report of the message that ended the update or check.
    RunReport ReportOfOutcome(UINT messageId);
    // The elapsed time of the printer's run and its line in the history.
    void Conclude(RunReport& report);
    // The run's line in the history; a history that cannot be written is only said.
    void RecordInHistory(const RunReport& report);
    int Finish(RunReport report);

    // list and metrics, which look at the printers and write nothing to them.
    bool LooksOnly() const;
    int List();
    // --device ID, and without it the one printer attached.
    int UpdateOrCheckOne();
    // --all: every printer in turn, then the summary.
    int UpdateOrCheckEvery();
    int FinishEvery(std::vector<RunReport> results);
    // Says so when the library gives no printer identifiers.
    bool LacksIdentifiers(const char* what);
    // Runs under the gate's hold, on the watcher's thread.
    [[noreturn]] void EndInterrupted(int signalNumber);

    const ConsoleCommandLine& commandLine;
    ConsoleOutput output;
    InterruptionGate gate;
    // The host of the printer being updated or checked, a fresh one for each.
    std::optional<ConsoleHost> host;
    std::optional<std::string> currentId;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point printerStart;
    // With --all, the printers done so far, and the signal that stopped the run after one of
    // them (0 when none did).
    std::vector<RunReport> done;
    int stoppingSignal = 0;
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
    // No lock of its own: the device library's hold on the printer keeps a second update
    // of the same printer out, and leaves other printers free.
    if (!usbLibrary.Bind(kUsbLibraryName)) {
        const std::string detail = DescribeLibraryFailure(usbLibrary, kUsbLibraryName);
        output.Line(std::string("Error: ") + kLibraryNotFoundText, Importance::Failure);
        output.Line(detail, Importance::Failure);
        RunReport report =
            Report("library-not-found", kExitLibraryNotFound, 0, kLibraryNotFoundText);
        report.detail = detail;
        if (!LooksOnly()) {
            Conclude(report);
        }
        return Finish(std::move(report));
    }
    if (LooksOnly()) {
        return List();
    }
    return commandLine.all ? UpdateOrCheckEvery() : UpdateOrCheckOne();
}

bool ConsoleRun::LacksIdentifiers(const char* what) {
    if (PrinterDirectory::Available()) {
        return false;
    }
    output.Line(std::string(kConsoleProgramName) + ": " + what +
                    " needs printer identifiers, which this device library does not give; "
                    "install the device library of this program's release",
                Importance::Failure);
    return true;
}

bool ConsoleRun::LooksOnly() const {
    return commandLine.command == ConsoleCommand::List ||
           commandLine.command == ConsoleCommand::Metrics;
}

int ConsoleRun::List() {
    if (LacksIdentifiers(CommandName(commandLine.command))) {
        return kExitNoIdentifiers;
    }
    // The printers are asked without the hold, so that a signal ends the run at once.
    hold.unlock();
    const std::vector<ListedPrinter> printers = LookAtAttachedPrinters();
    hold.lock();
    if (commandLine.command == ConsoleCommand::Metrics) {
        return WriteMetrics(printers, commandLine.output, stdout, output);
    }
    return WritePrinterList(printers, commandLine.json, stdout, output);
}

int ConsoleRun::UpdateOrCheckOne() {
    std::optional<std::string> id;
    if (!commandLine.device.empty()) {
        if (LacksIdentifiers("--device")) {
            return Finish(Report("no-identifiers", kExitNoIdentifiers, 0));
        }
        if (!PrinterDirectory::Select(commandLine.device)) {
            output.Line(std::string(kConsoleProgramName) + ": '" +
                            PrintableText(commandLine.device) +
                            "' is no printer identifier (usb:BUS-PORTS[:SERIAL] or virtual:NAME)",
                        Importance::Failure);
            return kExitUsage;
        }
        // The printer's whole identifier when it is attached, so that the history names it
        // the same way however it was chosen.
        id = commandLine.device;
        for (const std::string& attached : PrinterDirectory::AttachedIds()) {
            if (SamePrinter(attached, commandLine.device)) {
                id = attached;
            }
        }
    } else if (const std::vector<std::string> attached = PrinterDirectory::AttachedIds();
               attached.size() == 1) {
        id = attached.front();
    } else if (attached.size() >= 2) {
        // Counted from the identifiers, not by opening printers in turn: a printer that
        // another run holds is attached all the same.
        EndingValues values;
        values.count = static_cast<std::int32_t>(attached.size());
        return Finish(EndBeforeOpening(kMessageTwoOrMorePrinters,
                                       EndingReasonText(EndingCause::TwoOrMorePrinters, values)));
    }
    return Finish(RunOne(id));
}

RunReport ConsoleRun::EndBeforeOpening(UINT messageId, const std::string& reason) {
    printerStart = std::chrono::steady_clock::now();
    currentId.reset();
    host.emplace(output, gate, start);
    // The host shows the message under the gate's hold, as when the update ends with it.
    hold.unlock();
    host->ShowReason(reason);
    host->ShowMessage(messageId);
    hold.lock();
    RunReport report = ReportOfOutcome(messageId);
    Conclude(report);
    return report;
}

int ConsoleRun::UpdateOrCheckEvery() {
    if (LacksIdentifiers("--all")) {
        return Finish(Report("no-identifiers", kExitNoIdentifiers, 0));
    }
    for (const std::string& id : PrinterDirectory::AttachedIds()) {
        output.Line("Printer " + PrintableText(id) + ":");
        if (!PrinterDirectory::Select(id)) {
            continue;
        }
        done.push_back(RunOne(id));
        // The next printer is not written yet: a signal may end the run again until it is.
        gate.EndHoldOff();
        if (gate.HeldSignal() != 0) {
            output.Line(std::string(SignalName(gate.HeldSignal())) +
                            " received: the printers after this one are left as they are.",
                        Importance::Failure);
            stoppingSignal = gate.HeldSignal();
            break;
        }
    }
    PrinterDirectory::Select("");
    return FinishEvery(std::move(done));
}

RunReport ConsoleRun::RunOne(std::optional<std::string> id) {
    printerStart = std::chrono::steady_clock::now();
    currentId = std::move(id);
    host.emplace(output, gate, start);
    CLutUpdate update(*host);
    update.Initialise();
    RunReport report =
        commandLine.command == ConsoleCommand::Check ? Check(update) : Update(update);
    Conclude(report);
    return report;
}

RunReport ConsoleRun::Update(CLutUpdate& update) {
    hold.unlock();
    const UINT messageId = update.Download();
    hold.lock();
    if (messageId == 0) {
        output.Line(std::string(kConsoleProgramName) +
                        ": the LUT image is missing from this program; nothing was written",
                    Importance::Failure);
    }
    return ReportOfOutcome(messageId);
}

RunReport ConsoleRun::ReportOfOutcome(UINT messageId) {
    // A printer held by another update or program is not reached (message 2000), and is to
    // be tried again later, as a second run of the same update.
    if (messageId == kMessageNoPrinter && LastPortDiagnosis().reason == PortReason::InUse) {
        return Report("in-use", kExitPrinterInUse, messageId);
    }
    const UpdateOutcome* outcome = FindUpdateOutcome(messageId);
    if (outcome == nullptr) {
        outcome = FindUpdateOutcome(kMessageFailed);
    }
    return Report(outcome->name, outcome->exitStatus, outcome->messageId);
}

RunReport ConsoleRun::Check(CLutUpdate& update) {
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
        return ReportOfOutcome(messageId);
    }
    ListSegments(update, report);
    output.Line(*report.updateNeeded
                    ? "An update is needed: the printer does not hold the expected versions."
                    : "No update is needed: the printer holds the expected versions.");
    return report;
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
    report.id = currentId;
    report.outcome = outcome;
    report.exitStatus = exitStatus;
    report.messageId = messageId;
    report.message = messageId != 0 ? LoadCatalogueText(messageId) : std::move(message);
    if (host) {
        report.detail = host->Detail();
        report.before = host->Before();
        report.after = host->After();
        report.written = host->WritingBegan();
    }
    return report;
}

void ConsoleRun::Conclude(RunReport& report) {
    output.EndStatus();
    report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - printerStart)
                           .count();
    RecordInHistory(report);
}

int ConsoleRun::Finish(RunReport report) {
    output.EndStatus();
    // The summary is what a script reads: when it cannot be written the run says so by its
    // status, after the update has gone to its end.
    if (commandLine.json && !WriteRequired(ToJson(report))) {
        return kExitOutputFailed;
    }
    return report.exitStatus;
}

int ConsoleRun::FinishEvery(std::vector<RunReport> results) {
    output.EndStatus();
    // update: 0 when every printer was updated or already up to date; check: 0 when every
    // printer holds the expected versions, 2 when some need the update; else the status of
    // the first failure.
    const bool checking = commandLine.command == ConsoleCommand::Check;
    const int alreadyUpToDate = FindUpdateOutcome(kMessageAlreadyUpToDate)->exitStatus;
    std::optional<int> failure;
    bool updateNeeded = false;
    for (const RunReport& report : results) {
        if (checking && report.exitStatus == kExitUpdateNeeded) {
            updateNeeded = true;
        } else if (report.exitStatus != 0 && (checking || report.exitStatus != alreadyUpToDate) &&
                   !failure) {
            failure = report.exitStatus;
        }
    }
    int status = failure.value_or(updateNeeded ? kExitUpdateNeeded : 0);
    // Printers were left out: the run as a whole was interrupted.
    if (stoppingSignal != 0) {
        status = kExitInterruptedBase + stoppingSignal;
    }
    if (results.empty()) {
        output.Line(std::string(kConsoleProgramName) + ": no printer is attached",
                    Importance::Failure);
        status = FindUpdateOutcome(kMessageNoPrinter)->exitStatus;
    }
    output.Line("Summary:");
    std::vector<std::vector<std::string>> rows;
    for (const RunReport& report : results) {
        rows.push_back({"", PrintableText(report.id.value_or("?")), report.outcome,
                        "(status " + std::to_string(report.exitStatus) + ")"});
    }
    for (const std::string& line : AlignColumns(rows)) {
        output.Line(line);
    }
    if (commandLine.json) {
        AllReport all;
        all.command = CommandName(commandLine.command);
        all.exitStatus = status;
        all.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        all.results = std::move(results);
        if (!WriteRequired(ToJson(all))) {
            return kExitOutputFailed;
        }
    }
    return status;
}

void ConsoleRun::RecordInHistory(const RunReport& report) {
    HistoryEntry entry;
    entry.program = kConsoleProgramName;
    entry.command = report.command;
    entry.id = report.id;
    entry.before = report.before;
    entry.after = report.after;
    entry.messageId = report.messageId;
    entry.outcome = report.outcome;
    entry.elapsedMs = report.elapsedMs;
    if (std::string error; !AppendToHistory(std::move(entry), error)) {
        output.Line(
            std::string(kConsoleProgramName) + ": the run was not added to the history: " + error,
            Importance::Failure);
    }
}

void ConsoleRun::EndInterrupted(int signalNumber) {
    const int signalStatus = kExitInterruptedBase + signalNumber;
    if (LooksOnly()) {
        output.Line(std::string("Interrupted by ") + SignalName(signalNumber) + ".",
                    Importance::Failure);
        std::_Exit(signalStatus);
    }
    output.Line(std::string("Interrupted by ") + SignalName(signalNumber) +
                    " before anything was written to the printer: the printer is unchanged, "
                    "and the connection to it closes as the program ends.",
                Importance::Failure);
    RunReport report = Report("interrupted", signalStatus, 0);
    Conclude(report);
    if (commandLine.all) {
        done.push_back(std::move(report));
        stoppingSignal = signalNumber;
        std::_Exit(FinishEvery(std::move(done)));
    }
    // The update is left where it stands on the other thread, perhaps in a read that waits
    // for the printer; ending the process at once closes the connection and releases the
    // printer.
    std::_Exit(Finish(std::move(report)));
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
    if (commandLine.command == ConsoleCommand::History) {
        return ShowHistory(commandLine.json, commandLine.device, stdout, stderr);
    }
    ConsoleRun run(commandLine, signals);
    return run.Execute();
}
