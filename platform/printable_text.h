// Text from outside (a printer, a file, the command line) as it may be shown on a terminal.
#pragma once

#include <string>

// Every byte outside printable ASCII becomes '?', so that the text can carry no control
// sequence.
std::string PrintableText(const std::string& text);
