#include "cli/printer_id.h"

#include <optional>

#include "platform/text/printable_text.h"
#include "platform/text/printer_identifier.h"

bool SamePrinter(const std::string& first, const std::string& second) {
    const std::optional<DeviceName> firstName = ParseIdentifier(first);
    const std::optional<DeviceName> secondName = ParseIdentifier(second);
    if (firstName && secondName) {
        return NameTheSameDevice(*firstName, *secondName);
    }
    // What has the form of no identifier (a history line of another program, say) is the same
    // only as it is shown.
    return EscapedText(first) == EscapedText(second);
}

std::string BackendOf(const std::string& id) {
    const std::size_t colon = id.find(':');
    return colon == std::string::npos ? std::string() : id.substr(0, colon);
}

bool IsPrinterIdentifier(std::string_view text) {
    return ParseIdentifier(text).has_value();
}
