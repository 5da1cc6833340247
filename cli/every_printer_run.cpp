/*
 * Runs the command on the attached printers through SideBySideRun and makes one exit status and
 * one summary of the reports that come back. Run collects the reports and the stop signal and
 * hands both to Summarise, which settles the status before it writes any JSON, since the JSON
 * carries it. EndBeforeStart and the ending for missing identifiers skip all that and finish with
 * a single report that stands for the whole command.
 */
#include "cli/every_printer_run.h"

#include <algorithm>

#include "cli/command_frame.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/printer_list.h"
#include "cli/run_report_text.h"
#include "cli/side_by_side_run.h"
#include "platform/text/printable_text.h"
#include "update/run_endings.h"
#include "usb/printer_directory.h"

// commandLine and output are kept by reference and must outlive this object. The same start goes
// to the record and gives the elapsed time in the JSON summary.
EveryPrinterRun::EveryPrinterRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                                 std::chrono::steady_clock::time_point start)
    : commandLine(commandLine),
      output(output),
      start(start),
      record(commandLine, output, start),
      result(commandLine, output) {}

int EveryPrinterRun::EndBeforeStart(const UpdateReport& ending, const std::string& text) {
    RunReport report = Report(ending, text);
    record.Conclude(report, ending);
    return result.Finish(report);
}

int EveryPrinterRun::Run(InterruptionSignals& signals) {
    if (LacksIdentifiers(output, "--all")) {
        return result.Finish(Report(ReportOfEnding(RunEnding::NoIdentifiers)));
    }
    SideBySideRun run(commandLine, output, signals);
    std::vector<RunReport> results = run.Run(PrinterDirectory::AttachedIds());
    return Summarise(std::move(results), run.StoppingSignal());
}

RunReport EveryPrinterRun::Report(const UpdateReport& ending, const std::string& text) const {
    return ReportOfRun(CommandName(commandLine.command), std::nullopt, ending, 0, text);
}

int EveryPrinterRun::Summarise(std::vector<RunReport> results, int stoppingSignal) {
    // What comes next goes below the status line instead of over it.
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
    // Replaces the status worked out from the reports: with one printer written and another not
    // begun, the run ends as stopped after writing, whatever StatusOfEvery gave.
    if (stoppedShort) {
        const bool written =
            std::any_of(results.begin(), results.end(),
                        [](const RunReport& report) { return report.written != Written::No; });
        status = written ? ExitStatusOf(RunEnding::StoppedAfterWriting, command)
                         : ExitStatusOf(RunEnding::StoppedBeforeWriting, command, stoppingSignal);
    }
    std::string reason;
    // An empty list after a stop signal is not taken to mean that no printer is attached.
    if (results.empty() && stoppingSignal == 0) {
        reason = NoPrinterReason();
        SayNoPrinterAttached(output, reason);
        status = ExitStatusOf(RunEnding::NoPrinter, command);
    } else if (!results.empty()) {
        std::vector<std::string> lines;
        // Each check's segments, once, in the order of the printers, each table headed by its
        // printer: on standard output, or with --json among the messages, as a single check
        // has them.
        for (const RunReport& printerResult : results) {
            if (printerResult.segments.empty()) {
                continue;
            }
            const std::string id = PrintableText(printerResult.id.value_or("?"));
            if (commandLine.json) {
                // The identifier goes before every line here, where the plain output has one
                // heading above the table.
                for (const std::string& line : SegmentTable(printerResult.segments)) {
                    output.Line(id + ": " + line);
                }
                continue;
            }
            lines.push_back("Printer " + id + ":");
            const std::vector<std::string> table = SegmentTable(printerResult.segments);
            lines.insert(lines.end(), table.begin(), table.end());
        }
        const std::vector<std::string> summary = SummaryLines(command, results);
        lines.insert(lines.end(), summary.begin(), summary.end());
        result.Show(lines);
    }
    if (commandLine.json) {
        AllReport all;
        all.command = command;
        all.exitStatus = status;
        // all_of holds for an empty list too, so having no reports is ruled out separately; three
        // good reports and no early stop give true.
        all.ok = !stoppedShort && !results.empty() &&
                 std::all_of(results.begin(), results.end(),
                             [](const RunReport& report) { return report.ok; });
        all.detail = reason;
        all.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        // Moved only now, as ok above still reads the reports.
        all.results = std::move(results);
        // A summary that could not be written outweighs what the runs came to.
        if (!WriteRequired(ToJson(all))) {
            return kExitOutputFailed;
        }
    }
    return result.StatusWith(status);
}
