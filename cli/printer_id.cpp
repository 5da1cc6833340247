#include "cli/printer_id.h"

#include "platform/printable_text.h"

namespace {

// The identifier without a USB printer's serial number.
std::string WithoutSerial(const std::string& id) {
    if (!id.starts_with("usb:")) {
        return id;
    }
    const std::size_t serial = id.find(':', 4);
    return serial == std::string::npos ? id : id.substr(0, serial);
}

}  // namespace

bool SamePrinter(const std::string& firstGiven, const std::string& secondGiven) {
    // As they are shown: an identifier typed as the text showed it, with its bytes outside
    // printable ASCII escaped, is the one the library gave.
    const std::string first = EscapedText(firstGiven);
    const std::string second = EscapedText(secondGiven);
    if (first == second) {
        return true;
    }
    // Two different serial numbers are two printers, even on the same port.
    const bool bothWithSerial = WithoutSerial(first) != first && WithoutSerial(second) != second;
    return !bothWithSerial && WithoutSerial(first) == WithoutSerial(second);
}

std::string BackendOf(const std::string& id) {
    const std::size_t colon = id.find(':');
    return colon == std::string::npos ? std::string() : id.substr(0, colon);
}
