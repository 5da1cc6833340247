#include "cli/printer_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/child_report.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/interruption_gate.h"
#include "cli/printer_id.h"
#include "cli/printer_list.h"
#include "cli/released_hold.h"
#include "cli/run_report_text.h"
#include "cli/side_by_side_run.h"
#include "platform/system/interruption.h"
#include "platform/system/non_blocking_writer.h"
#include "platform/text/printable_text.h"
#include "update/ending_reasons.h"
#include "update/lut_update.h"
#include "update/run_endings.h"
#include "update/update_history.h"
#include "usb/printer_directory.h"

namespace {

// How long the start of writing waits for the parent of --all, which reads all the time: the
// first data frame waits for it.
constexpr int kStartAnnouncementWaitMs = 1000;

}  // namespace

// Written after the printer is done with, so it may wait for a slow reader, but never for
// ever: a reader that takes nothing for kResultWaitMs gets no summary, and the run says so by
// its status. A stop signal ends the wait at once; the run then ends with its own status, as
// its history says it.
bool WriteRequired(const std::string& text) {
    return StandardOutputResult().Write(text) != ResultStream::Delivery::NotTaken;
}

bool WriteWithin(const std::string& text, int idleLimitMs) {
    // Through the stream of the results, which holds nothing back between writes, so that
    // what either writes goes out in order.
    if (StandardOutputResult().Flush() != ResultStream::Delivery::Whole) {
        return false;
    }
    NonBlockingWriter writer(fileno(stdout), text.size());
    return writer.Write(text) && writer.Drain(idleLimitMs) == NonBlockingWriter::Drained::All;
}

PrinterRun::PrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                       InterruptionGate& gate, std::unique_lock<std::mutex>& hold,
                       std::chrono::steady_clock::time_point start)
    : commandLine(commandLine),
      output(output),
      gate(gate),
      hold(hold),
      start(start),
      printerStart(start) {}

bool PrinterRun::LacksIdentifiers(const char* what) {
    if (PrinterDirectory::Available()) {
        return false;
    }
    output.Line(NoIdentifiersLine(what), Importance::Failure);
    return true;
}

int PrinterRun::EndBeforeStart(const UpdateReport& ending, const std::string& text) {
    RunReport report = Report(ending, 0, text);
    // list and metrics keep no history.
    if (commandLine.command != ConsoleCommand::List &&
        commandLine.command != ConsoleCommand::Metrics) {
        Conclude(report, ending);
    }
    return Finish(report);
}

int PrinterRun::RunOne() {
    std::optional<std::string> id;
    if (!commandLine.device.empty()) {
        if (LacksIdentifiers("--device")) {
            return Finish(Report(ReportOfEnding(RunEnding::NoIdentifiers)));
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
        // One that another run holds may be in the middle of a write: not the advice to
        // disconnect printers, but to wait, or to name another.
        values.printers = PrinterDirectory::HeldPrinters().held;
        const bool held = !values.printers.empty();
        return Finish(EndBeforeOpening(held ? kMessageInUse : kMessageTwoOrMorePrinters,
                                       EndingReasonText(held ? EndingCause::PrinterHeldAmongOthers
                                                             : EndingCause::TwoOrMorePrinters,
                                                        values, ReasonReader::Console)));
    }
    return Finish(RunPrinter(id));
}

RunReport PrinterRun::EndBeforeOpening(UINT messageId, const std::string& reason) {
    printerStart = std::chrono::steady_clock::now();
    currentId.reset();
    StartLines();
    host.emplace(output, gate, start);
    {
        // The host shows the message under the gate's hold, as when the update ends with it.
        const ReleasedHold released(hold);
        host->ShowReason(reason);
        host->ShowMessage(messageId);
    }
    const UpdateReport ending = ReportOfEnding(EndingOfMessage(messageId), messageId, reason);
    RunReport report = Report(ending);
    Conclude(report, ending);
    return report;
}

int PrinterRun::RunEvery(InterruptionSignals& signals) {
    if (LacksIdentifiers("--all")) {
        return Finish(Report(ReportOfEnding(RunEnding::NoIdentifiers)));
    }
    SideBySideRun run(commandLine, output, signals);
    std::vector<RunReport> results = run.Run(PrinterDirectory::AttachedIds());
    stoppingSignal = run.StoppingSignal();
    return FinishEvery(std::move(results));
}

RunReport PrinterRun::RunPrinter(std::optional<std::string> id) {
    printerStart = std::chrono::steady_clock::now();
    currentId = std::move(id);
    StartLines();
    host.emplace(output, gate, start);
    CLutUpdate update(*host);
    host->Follow(update);
    host->RecordStartIn(*lines);
    if (commandLine.partOfAll) {
        host->AnnounceStartTo([this](const UpdateReport& report) {
            if (!WriteWithin(StartAnnouncement(lines->Run(), report.before),
                             kStartAnnouncementWaitMs)) {
                output.Line(std::string(kConsoleProgramName) +
                                ": the start of writing could not be told to --all",
                            Importance::Failure);
            }
        });
    }
    update.Initialise();
    RunReport report =
        commandLine.command == ConsoleCommand::Check ? Check(update) : Update(update);
    Conclude(report, update.Report());
    return report;
}

RunReport PrinterRun::Update(CLutUpdate& update) {
    {
        const ReleasedHold released(hold);
        update.Download();
    }
    if (update.Report().ending == RunEnding::ImageMissing) {
        output.Line(std::string(kConsoleProgramName) +
                        ": the LUT image is missing from this program; nothing was written",
                    Importance::Failure);
    }
    return Report(update.Report(), gate.HeldSignal());
}

RunReport PrinterRun::Check(CLutUpdate& update) {
    {
        const ReleasedHold released(hold);
        update.Check();
    }
    const RunEnding ending = update.Report().ending;
    RunReport report = Report(update.Report(), gate.HeldSignal());
    if (ending != RunEnding::UpdateNeeded && ending != RunEnding::UpToDate) {
        return report;
    }
    report.updateNeeded = ending == RunEnding::UpdateNeeded;
    report.segments = SegmentsOf(update);
    ShowResult(SegmentTable(report.segments));
    output.Line(CheckFinding(*report.updateNeeded));
    return report;
}

RunReport PrinterRun::Report(const UpdateReport& ending, int signalNumber,
                             const std::string& text) const {
    return ReportOfRun(CommandName(commandLine.command), currentId, ending, signalNumber, text);
}

void PrinterRun::StartLines() {
    lines.emplace(RecordedProgramName(commandLine), CommandName(commandLine.command), currentId);
}

void PrinterRun::Conclude(RunReport& report, const UpdateReport& ending, int signalNumber) {
    output.EndStatus();
    report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - printerStart)
                           .count();
    RecordInHistory(report, ending, signalNumber);
}

void PrinterRun::ShowResult(const std::vector<std::string>& lines) {
    output.EndStatus();
    // The parent of --all shows the result, from the JSON.
    if (commandLine.partOfAll) {
        return;
    }
    if (commandLine.json) {
        for (const std::string& line : lines) {
            output.Line(line);
        }
        return;
    }
    if (output.GetVerbosity() == Verbosity::Quiet) {
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    if (!WriteRequired(text)) {
        resultLost = true;
    }
}

int PrinterRun::StatusWithResult(int status) const {
    // The result is what a reader asked for: one that did not reach it whole is said by the
    // status, after the run has gone to its end.
    return resultLost ? kExitOutputFailed : status;
}

int PrinterRun::Finish(const RunReport& report) {
    output.EndStatus();
    // The summary is what a script reads: when it cannot be written the run says so by its
    // status, after the update has gone to its end.
    if (commandLine.json && !WriteRequired(ToJson(report))) {
        return kExitOutputFailed;
    }
    return StatusWithResult(report.exitStatus);
}

int PrinterRun::FinishEvery(std::vector<RunReport> results) {
    output.EndStatus();
    const std::string command = CommandName(commandLine.command);
    int status = StatusOfEvery(command, results);
    // A stop that left printers as they were (not begun, or stopped before their first data
    // frame) stopped the run as a whole: after writing others, or with every printer as it
    // was. One that came when every printer was past that changed nothing.
    const bool stoppedShort =
        stoppingSignal != 0 &&
        std::any_of(results.begin(), results.end(), [](const RunReport& report) {
            return report.ending == RunEnding::NotBegun ||
                   report.ending == RunEnding::StoppedBeforeWriting;
        });
    if (stoppedShort) {
        const bool written =
            std::any_of(results.begin(), results.end(),
                        [](const RunReport& report) { return report.written != Written::No; });
        status = written ? ExitStatusOf(RunEnding::StoppedAfterWriting, command)
                         : ExitStatusOf(RunEnding::StoppedBeforeWriting, command, stoppingSignal);
    }
    std::string reason;
    if (results.empty() && stoppingSignal == 0) {
        reason = NoPrinterReason();
        SayNoPrinterAttached(output, reason);
        status = ExitStatusOf(RunEnding::NoPrinter, command);
    } else if (!results.empty()) {
        std::vector<std::string> lines;
        // Each check's segments, once, in the order of the printers, each table headed by its
        // printer: on standard output, or with --json among the messages, as a single check
        // has them.
        for (const RunReport& result : results) {
            if (result.segments.empty()) {
                continue;
            }
            const std::string id = PrintableText(result.id.value_or("?"));
            if (commandLine.json) {
                for (const std::string& line : SegmentTable(result.segments)) {
                    output.Line(id + ": " + line);
                }
                continue;
            }
            lines.push_back("Printer " + id + ":");
            const std::vector<std::string> table = SegmentTable(result.segments);
            lines.insert(lines.end(), table.begin(), table.end());
        }
        const std::vector<std::string> summary = SummaryLines(command, results);
        lines.insert(lines.end(), summary.begin(), summary.end());
        ShowResult(lines);
    }
    if (commandLine.json) {
        AllReport all;
        all.command = command;
        all.exitStatus = status;
        all.ok = !stoppedShort && !results.empty() &&
                 std::all_of(results.begin(), results.end(),
                             [](const RunReport& report) { return report.ok; });
        all.detail = reason;
        all.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        all.results = std::move(results);
        if (!WriteRequired(ToJson(all))) {
            return kExitOutputFailed;
        }
    }
    return StatusWithResult(status);
}

void PrinterRun::RecordInHistory(const RunReport& report, const UpdateReport& ending,
                                 int signalNumber) {
    // A run that ended before any printer was worked on has lines of its own.
    if (!lines) {
        StartLines();
    }
    if (std::string error; !lines->RecordEnd(ending, signalNumber, report.elapsedMs, error)) {
        output.Line(
            std::string(kConsoleProgramName) + ": the run was not added to the history: " + error,
            Importance::Failure);
    }
}

void PrinterRun::EndInterrupted(int signalNumber) {
    output.Line(std::string("Interrupted by ") + SignalName(signalNumber) +
                    " before anything was written to the printer: the printer is unchanged, "
                    "and the connection to it closes as the program ends.",
                Importance::Failure);
    const UpdateReport ending = ReportOfEnding(
        RunEnding::StoppedBeforeWriting, 0,
        std::string("stopped by ") + SignalName(signalNumber) +
            " before anything was written: " + RowOf(RunEnding::StoppedBeforeWriting).advice);
    RunReport report = Report(ending, signalNumber);
    Conclude(report, ending, signalNumber);
    // The update is left where it stands on the other thread, perhaps in a read that waits
    // for the printer; ending the process at once closes the connection and releases the
    // printer.
    std::_Exit(Finish(report));
}
