#include "cli/printer_id.h"

#include "platform/text/printable_text.h"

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

namespace {

constexpr std::size_t kMostPorts = 7;
constexpr std::size_t kLongestDeviceName = 255;

// A decimal number of 1 to 255 without leading zeros, taken from the front of text.
bool TakeNumber(std::string_view& text) {
    std::size_t length = 0;
    unsigned value = 0;
    while (length < text.size() && length < 4 && text[length] >= '0' && text[length] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[length] - '0');
        ++length;
    }
    if (length == 0 || text.front() == '0' || value > 255) {
        return false;
    }
    text.remove_prefix(length);
    return true;
}

bool IsUsbPosition(std::string_view text) {
    if (!TakeNumber(text) || text.empty() || text.front() != '-') {
        return false;
    }
    text.remove_prefix(1);
    for (std::size_t ports = 1;; ++ports) {
        if (!TakeNumber(text) || ports > kMostPorts) {
            return false;
        }
        if (text.empty() || text.front() != '.') {
            break;
        }
        text.remove_prefix(1);
    }
    // Nothing more, or a serial number.
    return text.empty() || (text.front() == ':' && text.size() > 1);
}

bool IsDeviceName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestDeviceName && name.front() != '.' &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsPrinterIdentifier(std::string_view text) {
    constexpr std::string_view kUsb = "usb:";
    constexpr std::string_view kVirtual = "virtual:";
    if (text.starts_with(kUsb)) {
        return IsUsbPosition(text.substr(kUsb.size()));
    }
    return text.starts_with(kVirtual) && IsDeviceName(text.substr(kVirtual.size()));
}
