/*
 * Builds the whole metrics text in memory from a table of families. MetricsText writes the HELP
 * and TYPE lines of a family and then calls its series function for each printer, which keeps the
 * lines of one family together as the format asks. The small helpers put the labels and numbers
 * together, and label values taken from a printer or a history pass through EscapeLabelValue. A
 * new metric is a new row in kFamilies.
 */
#include "cli/metrics_text.h"

#include <cstdio>
#include <functional>

#include "platform/text/utf8.h"

namespace {

// A family of metrics: its name, its help, and the lines of one printer's series.
struct Family {
    const char* name;
    const char* help;
    // Returns whole lines, each with its line feed, or an empty text when the printer has no value
    // for this family.
    std::function<std::string(const PrinterMetrics& printer, const std::string& family)> series;
};

// The text in more is inserted as it stands, so it must be escaped already and begin with a comma,
// as Label's result does: id A with Label("lut", "x") gives {id="A",lut="x"}.
std::string Labels(const PrinterMetrics& printer, const std::string& more = {}) {
    return "{id=\"" + EscapeLabelValue(printer.id) + "\"" + more + "}";
}

std::string Label(const char* name, std::string_view value) {
    return std::string(",") + name + "=\"" + EscapeLabelValue(value) + "\"";
}

// Three decimals keep the milliseconds. Times made from 64-bit milliseconds have at most 16 digits
// before the point, so they fit the buffer.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

const Family kFamilies[] = {
    {"hlr7300_printer_info",
     "The printer attached: its identifier, its backend and the first LUT name it holds (empty "
     "when it could not be read).",
     [](const PrinterMetrics& printer, const std::string& family) {
         // The value is a constant 1, since the facts are in the labels. A LUT name that could not
         // be read leaves its label empty but present.
         return family +
                Labels(printer, Label("backend", printer.backend) +
                                    Label("lut", printer.lutHeld.value_or(""))) +
                " 1\n";
     }},
    {"hlr7300_printer_state",
     "The printer's state from one status query: 1 for the state it is in, 0 for the others; "
     "in-use when another update or program holds it.",
     [](const PrinterMetrics& printer, const std::string& family) {
         // Each state gets a line, so the one a printer has left drops to 0 instead of vanishing:
         // a busy printer has 1 for busy and 0 for the seven others.
         std::string lines;
         for (const std::string_view state : kMetricStates) {
             lines += family + Labels(printer, Label("state", state)) +
                      (state == printer.state ? " 1\n" : " 0\n");
         }
         return lines;
     }},
    {"hlr7300_printer_update_needed",
     "1 when the update would change what the printer holds, 0 when it holds the expected "
     "versions; absent when its versions could not be read.",
     [](const PrinterMetrics& printer, const std::string& family) {
         // No line at all, because a 0 would claim that the printer holds the expected versions.
         if (!printer.updateNeeded) {
             return std::string();
         }
         return family + Labels(printer) + (*printer.updateNeeded ? " 1\n" : " 0\n");
     }},
    {"hlr7300_printer_last_update_timestamp_seconds",
     "When the last update of the printer in the histories ended (began, for one still running "
     "or gone away while writing), in seconds since the epoch; refused attempts are not "
     "counted.",
     [](const PrinterMetrics& printer, const std::string& family) {
         if (!printer.lastUpdate) {
             return std::string();
         }
         return family + Labels(printer) + " " + Number(printer.lastUpdate->time) + "\n";
     }},
    {"hlr7300_printer_last_update_outcome",
     "How the last update of the printer in the histories ended, by the name of its ending; "
     "running while it is still going, went-away-while-writing when it may have left the "
     "printer half written.",
     [](const PrinterMetrics& printer, const std::string& family) {
         // Only the present outcome has a line, with no zeros for others: the outcome may be a
         // text from a history that is in no table.
         if (!printer.lastUpdate) {
             return std::string();
         }
         return family + Labels(printer, Label("outcome", printer.lastUpdate->outcome)) + " 1\n";
     }},
    {"hlr7300_printer_last_success_timestamp_seconds",
     "When the last successful update of the printer in the histories ended (updated, or found "
     "up to date), in seconds since the epoch.",
     [](const PrinterMetrics& printer, const std::string& family) {
         // This can be older than the last update: a failure after a success moves that one on and
         // leaves this one.
         if (!printer.lastSuccessTime) {
             return std::string();
         }
         return family + Labels(printer) + " " + Number(*printer.lastSuccessTime) + "\n";
     }},
    {"hlr7300_printer_refused_updates",
     "The updates of the printer in the histories that it refused, to be tried again later, by "
     "the name of their ending.",
     [](const PrinterMetrics& printer, const std::string& family) {
         // A printer that never refused still gets its zeros, one line for each ending in
         // kRefusedEndings.
         std::string lines;
         for (std::size_t index = 0; index < std::size(kRefusedEndings); ++index) {
             lines += family +
                      Labels(printer, Label("outcome", RowOf(kRefusedEndings[index]).name)) + " " +
                      std::to_string(printer.refused[index]) + "\n";
         }
         return lines;
     }},
};

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
    std::string escaped;
    for (std::size_t index = 0; index < value.size();) {
        const char c = value[index];
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes from 0x80 up can begin a longer sequence. One that begins no valid sequence
        // falls through to the hex form below, and the search goes on at the very next byte, so
        // valid text after it survives.
        if (byte >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(value.substr(index)); length > 0) {
                escaped.append(value.substr(index, length));
                index += length;
                continue;
            }
        }
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Two backslashes go into the file, which a reader of the format turns back into one:
            // a tab is written \\x09 and read as \x09. With the terminator that takes six of the
            // eight bytes.
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
        ++index;
    }
    return escaped;
}

// With no printers the count is 0 and the families still have their HELP and TYPE lines, without
// series.
std::string MetricsText(const std::vector<PrinterMetrics>& printers) {
    std::string text =
        "# HELP hlr7300_printers The number of printers attached.\n"
        "# TYPE hlr7300_printers gauge\n"
        "hlr7300_printers " +
        std::to_string(printers.size()) + "\n";
    for (const Family& family : kFamilies) {
        const std::string name = family.name;
        // The help is written unescaped, so a text in kFamilies must hold no line feed or
        // backslash.
        text += "# HELP " + name + " " + family.help + "\n";
        // A gauge may go down, which suits even the refusals: they are counted afresh from the
        // histories at each read.
        text += "# TYPE " + name + " gauge\n";
        for (const PrinterMetrics& printer : printers) {
            text += family.series(printer, name);
        }
    }
    return text;
}
