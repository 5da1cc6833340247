/*
 * Turns the cause of an ended update into one line of text: the cause's table row is found, its
 * wording chosen for the reader, and the placeholders filled from the caller's values.
 */
#include "update/ending_reasons.h"

#include "platform/text/printable_text.h"
#include "usb/port_diagnosis.h"

namespace {

// The search resumes after the inserted value, so a value that contains its own placeholder cannot
// loop forever.
void Replace(std::string& text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// Identifiers stay apart as they are shown: every byte outside printable ASCII is escaped.
std::string PrinterList(const std::vector<std::string>& printers) {
    std::string list;
    for (std::size_t at = 0; at < printers.size(); ++at) {
        if (at > 0) {
            // Three identifiers read "A, B and C", two "A and B"; an empty list gives an empty
            // string.
            list += at + 1 == printers.size() ? " and " : ", ";
        }
        list += EscapedText(printers[at]);
    }
    return list;
}

}  // namespace

std::string EndingReasonText(EndingCause cause, const EndingValues& values, ReasonReader reader) {
    // This cause's table row is empty, so it must be answered before the search.
    if (cause == EndingCause::PrinterNotReached) {
        return DescribePortDiagnosis(LastPortDiagnosis());
    }
    for (const EndingReason& reason : kEndingReasons) {
        if (reason.cause != cause) {
            continue;
        }
        std::string text = reader == ReasonReader::Console && reason.consoleText != nullptr
                               ? reason.consoleText
                               : reason.text;
        // A placeholder the text lacks changes nothing, so no case per cause is needed.
        Replace(text, "{count}", std::to_string(values.count));
        Replace(text, "{seconds}", std::to_string(values.seconds));
        Replace(text, "{code}", std::to_string(values.code));
        Replace(text, "{segment}", std::to_string(values.segment));
        Replace(text, "{name}", "\"" + PrintableText(values.name) + "\"");
        Replace(text, "{printers}", PrinterList(values.printers));
        return text;
    }
    return {};
}
