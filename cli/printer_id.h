// Printer identifiers as the device library gives them: "usb:<bus>-<ports>" with an optional
// ":<serial number>", or "virtual:<device name>", read by the grammar the device library
// gives them by (platform/printer_identifier.h).
#pragma once

#include <string>
#include <string_view>

// Whether the two identifiers name one printer: a USB identifier with its serial number and
// the same one without it do; two serial numbers on the same port do not. One spelled with
// its bytes outside printable ASCII escaped ("\xHH"), as the text shows it, is the same.
bool SamePrinter(const std::string& first, const std::string& second);

// The backend an identifier belongs to: the part before its first ':'.
std::string BackendOf(const std::string& id);

// Whether text has the form of a printer identifier (usb:BUS-PORTS[:SERIAL], each number 1
// to 255, at most seven ports; or virtual:NAME, a device name as the library takes it),
// whether or not such a printer is attached. Every command takes --device by this rule.
bool IsPrinterIdentifier(std::string_view text);
