// Text from outside (a printer, a file, the command line) as it may be shown on a terminal.
#pragma once

#include <string>

// Every byte outside printable ASCII becomes '?', so that the text can carry no control
// sequence.
std::string PrintableText(const std::string& text);

// Every byte outside printable ASCII as "\xHH" (lower-case hexadecimal), the rest as it is:
// for texts that escape their own backslashes, such as printer identifiers, texts that differ
// stay different, and the escapes read back as the same bytes.
std::string EscapedText(const std::string& text);
