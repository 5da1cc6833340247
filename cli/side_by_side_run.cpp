#include "cli/side_by_side_run.h"

#include "cli/console_output.h"
#include "platform/system/interruption.h"
#include "platform/system/spawned_process.h"
#include "platform/text/printable_text.h"

struct SideBySideRun::Printer {
    std::string id;
    SpawnedProcess process;
    bool begun = false;
    bool running = false;
    ChildEnding ending;
    // Messages not yet passed on: the start of a line still being written.
    std::string messages;
    RunReport report;
};

SideBySideRun::SideBySideRun(const ConsoleCommandLine& commandLine, ConsoleOutput& output,
                             InterruptionSignals& signals)
    : commandLine(commandLine), output(output), signals(signals) {}

// The children still running are killed and reaped with their processes.
SideBySideRun::~SideBySideRun() = default;

std::vector<std::string> SideBySideRun::ChildArguments(const ConsoleCommandLine& commandLine,
                                                       const std::string& id) {
    std::vector<std::string> arguments = {kConsoleProgramName, CommandName(commandLine.command),
                                          "--device=" + id, "--json", kPartOfAllOption};
    if (commandLine.onPlug) {
        arguments.emplace_back("--on-plug");
    }
    if (commandLine.quiet) {
        arguments.emplace_back("--quiet");
    }
    if (commandLine.verbose) {
        arguments.emplace_back("--verbose");
    }
    return arguments;
}

std::vector<RunReport> SideBySideRun::Run(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        printers.push_back(std::make_unique<Printer>());
        printers.back()->id = id;
    }
    const std::size_t limit =
        commandLine.jobs > 0 ? static_cast<std::size_t>(commandLine.jobs) : printers.size();
    std::size_t next = 0;
    std::size_t running = 0;
    for (;;) {
        // A signal that came before a printer is begun leaves it as it is.
        TakeSignals();
        while (stoppingSignal == 0 && next < printers.size() && running < limit) {
            Printer& printer = *printers[next++];
            Begin(printer);
            running += printer.running ? 1 : 0;
        }
        if (running == 0) {
            break;
        }
        // Each child runs on while this one waits: nothing here blocks on any of them.
        const std::vector<int> descriptors = Descriptors();
        WaitForInput(descriptors, -1);
        for (const auto& printer : printers) {
            if (printer->running && ReadChild(*printer)) {
                --running;
            }
        }
    }
    std::vector<RunReport> reports;
    for (const auto& printer : printers) {
        // Only a stop leaves printers out, and then they are said to be so.
        reports.push_back(printer->begun ? std::move(printer->report)
                                         : ReportOfPrinterNotBegun(CommandName(commandLine.command),
                                                                   printer->id));
    }
    return reports;
}

void SideBySideRun::Begin(Printer& printer) {
    printer.begun = true;
    output.Line("Printer " + EscapedText(printer.id) + ":");
    if (printer.process.Start(kOwnExecutable, ChildArguments(commandLine, printer.id))) {
        printer.running = true;
        return;
    }
    printer.ending.startError = printer.process.Error();
    printer.report = ReportOfChild(CommandName(commandLine.command), printer.id, printer.ending);
    printer.messages = printer.report.detail + '\n';
    PassOnMessages(printer, true);
}

bool SideBySideRun::ReadChild(Printer& printer) {
    printer.process.ReadAvailable(printer.ending.output, printer.messages);
    PassOnMessages(printer, false);
    if (!printer.process.OutputEnded()) {
        return false;
    }
    printer.process.Reap();
    printer.running = false;
    printer.ending.exited = printer.process.Exited();
    printer.ending.exitStatus = printer.process.ExitStatus();
    printer.ending.signalNumber = printer.process.EndingSignal();
    printer.report = ReportOfChild(CommandName(commandLine.command), printer.id, printer.ending);
    if (printer.report.messageId == 0 &&
        (printer.report.ending == RunEnding::Failed ||
         printer.report.ending == RunEnding::WentAwayWhileWriting)) {
        // A run that left no summary said nothing of how it ended either.
        printer.messages += printer.report.detail + '\n';
    }
    PassOnMessages(printer, true);
    return true;
}

void SideBySideRun::PassOnMessages(Printer& printer, bool atEnd) {
    const std::string heading = EscapedText(printer.id) + ": ";
    std::size_t begin = 0;
    for (std::size_t end = printer.messages.find('\n'); end != std::string::npos;
         end = printer.messages.find('\n', begin)) {
        // The child chose what to say for the verbosity it was given.
        output.Line(heading + PrintableText(printer.messages.substr(begin, end - begin)),
                    Importance::Failure);
        begin = end + 1;
    }
    printer.messages.erase(0, begin);
    if (atEnd && !printer.messages.empty()) {
        output.Line(heading + PrintableText(printer.messages), Importance::Failure);
        printer.messages.clear();
    }
}

void SideBySideRun::TakeSignals() {
    for (int signalNumber = signals.Take(); signalNumber != 0; signalNumber = signals.Take()) {
        if (stoppingSignal == 0) {
            stoppingSignal = signalNumber;
            output.Line(std::string(SignalName(signalNumber)) +
                            " received: the printers not begun yet are left as they are.",
                        Importance::Failure);
        }
        // A terminal's signal reaches the children by their process group as well; one sent
        // to this process alone reaches them only so. A child takes a second one as it takes
        // the first.
        for (const auto& printer : printers) {
            if (printer->running) {
                printer->process.Signal(signalNumber);
            }
        }
    }
}

std::vector<int> SideBySideRun::Descriptors() const {
    std::vector<int> descriptors = {signals.Fd()};
    for (const auto& printer : printers) {
        if (printer->running) {
            descriptors.push_back(printer->process.OutputDescriptor());
            descriptors.push_back(printer->process.ErrorDescriptor());
        }
    }
    return descriptors;
}
