// Printer identifiers as the device library gives them: "usb:<bus>-<ports>" with an optional
// ":<serial number>", or "virtual:<device name>".
#pragma once

#include <string>

// Whether the two identifiers name one printer: a USB identifier with its serial number and
// the same one without it do; two serial numbers on the same port do not. One spelled with
// its bytes outside printable ASCII escaped ("\xHH"), as the text shows it, is the same.
bool SamePrinter(const std::string& first, const std::string& second);

// The backend an identifier belongs to: the part before its first ':'.
std::string BackendOf(const std::string& id);
