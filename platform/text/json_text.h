// Text from outside (device names, identifiers, LUT names, reasons) as a JSON string, one way
// for every JSON the programs write, so that the same text reads the same in each. Valid
// UTF-8 stays as it is, but for the characters that could hide or reorder what a reader sees:
// the control characters (C0, DEL and C1) and the bidirectional overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) are written as \uXXXX. A byte that is not part of valid
// UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

// Appends text to out as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);
