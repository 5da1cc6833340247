#include "cli/printer_list.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/printer_id.h"
#include "cli/text_columns.h"
#include "platform/text/json_object.h"
#include "platform/text/printable_text.h"
#include "update/printer_survey.h"
#include "update/run_endings.h"
#include "update/update_messages.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"

namespace {

// The printer's connection, opened with the library's choice of that printer alone. The
// choice and the reason of a failed open are the library's for the whole process, so the
// openings take turns; the connections, once open, are each the printer's own.
bool OpenAlone(const std::string& id, CPrinterPort& port, ListedPrinter& printer,
               std::mutex& openings) {
    const std::lock_guard<std::mutex> turn(openings);
    if (!PrinterDirectory::Select(id)) {
        printer.detail = "the device library does not take this identifier";
        return false;
    }
    printer.opened = port.Open();
    if (!printer.opened) {
        const PortDiagnosis diagnosis = LastPortDiagnosis();
        printer.inUse = diagnosis.reason == PortReason::InUse;
        printer.detail = DescribePortDiagnosis(diagnosis);
        if (printer.detail.empty()) {
            printer.detail = "it cannot be opened";
        }
    }
    // Each printer is looked at alone; the choice goes with it.
    PrinterDirectory::Select("");
    return printer.opened;
}

ListedPrinter Look(const std::string& id, std::mutex& openings) {
    ListedPrinter printer;
    printer.id = id;
    CPrinterPort port;
    if (!OpenAlone(id, port, printer, openings)) {
        return printer;
    }
    printer.survey = SurveyPrinter(port);
    if (!printer.survey.state) {
        printer.detail = "its status cannot be read";
    } else if (!printer.survey.firstName) {
        printer.detail = "its versions cannot be read";
    }
    return printer;
}

// How a state reads in a sentence.
const char* StateInWords(PrinterState state) {
    return state == PrinterState::InError ? "in error"
           : state == PrinterState::Menu  ? "showing its menu"
                                          : PrinterStateName(state);
}

// The identifier and the backend, then what was found, in words.
std::vector<std::string> Row(const ListedPrinter& printer) {
    std::vector<std::string> row = {EscapedText(printer.id), BackendOf(printer.id)};
    if (!printer.opened) {
        row.push_back("not opened: " + printer.detail);
        return row;
    }
    std::string found = "opened, ";
    found += printer.survey.state ? StateInWords(*printer.survey.state) : "state unknown";
    if (printer.survey.firstName) {
        found += ", holds " + PrintableText(*printer.survey.firstName);
        found += *printer.survey.updateNeeded ? ", needs the update" : ", up to date";
    }
    if (!printer.detail.empty()) {
        found += " (" + printer.detail + ")";
    }
    row.push_back(std::move(found));
    return row;
}

JsonObject JsonOf(const ListedPrinter& printer) {
    JsonObject object;
    object.Text("id", printer.id);
    object.Text("backend", BackendOf(printer.id));
    object.Bool("opened", printer.opened);
    object.Bool("in_use", printer.inUse);
    if (printer.survey.state) {
        object.Text("state", std::string_view(PrinterStateName(*printer.survey.state)));
    } else {
        object.Null("state");
    }
    object.MaybeText("before", printer.survey.firstName);
    object.Bool("update_needed", printer.survey.updateNeeded);
    // As in the summary of a run: "" when there is nothing to say.
    object.Text("detail", printer.detail);
    return object;
}

}  // namespace

std::string NoPrinterReason() {
    // Counting again leaves the library's reason for the printer it did not find.
    CPrinterPort port;
    if (port.CountPrinters() > 0) {
        return {};
    }
    return DescribePortDiagnosis(LastPortDiagnosis());
}

void SayNoPrinterAttached(ConsoleOutput& messages, const std::string& reason) {
    messages.Line(std::string(kConsoleProgramName) + ": no printer is attached",
                  Importance::Failure);
    if (!reason.empty()) {
        messages.Line(PrintableText(reason), Importance::Failure);
    }
}

std::string NoIdentifiersLine(const std::string& what) {
    return std::string(kConsoleProgramName) + ": " + what +
           " needs printer identifiers, which this device library does not give; install the "
           "device library of this program's release";
}

std::vector<ListedPrinter> LookAtAttachedPrinters() {
    const std::vector<std::string> ids = PrinterDirectory::AttachedIds();
    std::vector<ListedPrinter> printers(ids.size());
    std::mutex openings;
    std::atomic<std::size_t> next = 0;
    // The waits of a survey (the status query's, the version reply's) are each printer's
    // own: the printers are asked side by side, by a bounded number of askers that each take
    // the next printer not yet asked.
    const auto askInTurn = [&] {
        for (std::size_t index = next++; index < ids.size(); index = next++) {
            printers[index] = Look(ids[index], openings);
        }
    };
    std::vector<std::thread> askers;
    for (std::size_t count = 0; count < std::min(ids.size(), kPrintersAskedAtOnce); ++count) {
        try {
            askers.emplace_back(askInTurn);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are ask the rest.
            break;
        }
    }
    // This thread asks too; without any other it asks every printer itself.
    askInTurn();
    for (std::thread& asker : askers) {
        asker.join();
    }
    return printers;
}

int WritePrinterList(const std::vector<ListedPrinter>& printers, bool json, std::FILE* out,
                     ConsoleOutput& messages) {
    // Why none was found, as the device library says, in the text and in the JSON alike.
    const std::string reason = printers.empty() ? NoPrinterReason() : std::string();
    // Said in the JSON as every command's summary says it.
    const bool listed = !printers.empty();
    const int status = listed ? 0 : RowOf(RunEnding::NoPrinter).exitStatus;
    if (json) {
        std::vector<JsonObject> printed;
        for (const ListedPrinter& printer : printers) {
            printed.push_back(JsonOf(printer));
        }
        JsonObject object;
        object.Text("command", std::string_view("list"));
        object.Bool("ok", listed);
        object.Number("exit_status", status);
        object.Array("printers", printed);
        object.Text("detail", reason);
        std::fputs((object.Written() + '\n').c_str(), out);
    } else {
        std::vector<std::vector<std::string>> rows = {{"PRINTER", "BACKEND", "FOUND"}};
        for (const ListedPrinter& printer : printers) {
            rows.push_back(Row(printer));
        }
        for (const std::string& line : AlignColumns(rows)) {
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
    // The list is what a script reads: one that did not reach it whole is said by the status.
    if (std::fflush(out) == EOF || std::ferror(out) != 0) {
        return kExitOutputFailed;
    }
    if (!listed) {
        SayNoPrinterAttached(messages, reason);
    }
    return status;
}
