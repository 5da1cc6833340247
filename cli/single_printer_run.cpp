#include "cli/single_printer_run.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/child_report.h"
#include "cli/command_frame.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/interruption_gate.h"
#include "cli/printer_id.h"
#include "cli/released_hold.h"
#include "cli/run_report_text.h"
#include "platform/system/interruption.h"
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

SinglePrinterRun::SinglePrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                                   InterruptionGate& gate, std::unique_lock<std::mutex>& hold,
                                   std::chrono::steady_clock::time_point start)
    : commandLine(commandLine),
      output(output),
      gate(gate),
      hold(hold),
      start(start),
      record(commandLine, output, start),
      result(commandLine, output) {}

int SinglePrinterRun::EndBeforeStart(const UpdateReport& ending, const std::string& text) {
    RunReport report = Report(ending, 0, text);
    record.Conclude(report, ending);
    return result.Finish(report);
}

int SinglePrinterRun::Run() {
    std::optional<std::string> id;
    if (!commandLine.device.empty()) {
        if (LacksIdentifiers(output, "--device")) {
            return result.Finish(Report(ReportOfEnding(RunEnding::NoIdentifiers)));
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
        return result.Finish(EndBeforeOpening(
            held ? kMessageInUse : kMessageTwoOrMorePrinters,
            EndingReasonText(
                held ? EndingCause::PrinterHeldAmongOthers : EndingCause::TwoOrMorePrinters, values,
                ReasonReader::Console)));
    }
    return result.Finish(RunPrinter(id));
}

RunReport SinglePrinterRun::EndBeforeOpening(UINT messageId, const std::string& reason) {
    currentId.reset();
    record.Begin(currentId);
    host.emplace(output, gate, start);
    {
        // The host shows the message under the gate's hold, as when the update ends with it.
        const ReleasedHold released(hold);
        host->ShowReason(reason);
        host->ShowMessage(messageId);
    }
    const UpdateReport ending = ReportOfEnding(EndingOfMessage(messageId), messageId, reason);
    RunReport report = Report(ending);
    record.Conclude(report, ending);
    return report;
}

RunReport SinglePrinterRun::RunPrinter(std::optional<std::string> id) {
    currentId = std::move(id);
    RunHistory& lines = record.Begin(currentId);
    host.emplace(output, gate, start);
    CLutUpdate update(*host);
    host->ShowVersionsOf(update);
    host->RecordStartIn(lines);
    if (commandLine.partOfAll) {
        host->AnnounceStartTo([this, &lines](const UpdateReport& report) {
            if (!WriteWithin(StartAnnouncement(lines.Run(), report.before),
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
    record.Conclude(report, update.Report());
    return report;
}

RunReport SinglePrinterRun::Update(CLutUpdate& update) {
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

RunReport SinglePrinterRun::Check(CLutUpdate& update) {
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
    result.Show(SegmentTable(report.segments));
    output.Line(CheckFinding(*report.updateNeeded));
    return report;
}

RunReport SinglePrinterRun::Report(const UpdateReport& ending, int signalNumber,
                                   const std::string& text) const {
    return ReportOfRun(CommandName(commandLine.command), currentId, ending, signalNumber, text);
}

void SinglePrinterRun::EndInterrupted(int signalNumber) {
    output.Line(std::string("Interrupted by ") + SignalName(signalNumber) +
                    " before anything was written to the printer: the printer is unchanged, "
                    "and the connection to it closes as the program ends.",
                Importance::Failure);
    const UpdateReport ending = ReportOfEnding(
        RunEnding::StoppedBeforeWriting, 0,
        std::string("stopped by ") + SignalName(signalNumber) +
            " before anything was written: " + RowOf(RunEnding::StoppedBeforeWriting).advice);
    RunReport report = Report(ending, signalNumber);
    record.Conclude(report, ending, signalNumber);
    // The update is left where it stands on the other thread, perhaps in a read that waits
    // for the printer; ending the process at once closes the connection and releases the
    // printer.
    std::_Exit(result.Finish(report));
}
