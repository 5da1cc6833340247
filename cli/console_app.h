// The console program from its command line to its exit status: the binding of the device
// library, and the update or check of one printer or of every one, the list of the
// printers attached, or the history.
#pragma once

int RunConsoleProgram(int argc, char** argv);
