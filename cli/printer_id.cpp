#include "cli/printer_id.h"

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

bool SamePrinter(const std::string& first, const std::string& second) {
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
