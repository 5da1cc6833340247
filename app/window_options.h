// The window program's only options, --help and --version: they print and end the program
// before anything needs a display, so that they work on a terminal without one.
#pragma once

#include <optional>

// The exit status when the command line asks for the help or the version, after printing
// it on standard output; none when the window is to be started. Arguments other than these
// are left to the window, which reads none.
std::optional<int> AnswerInformationOptions(int argc, char** argv);
