// The console program from its command line to its exit status: the guard against a second
// run, the binding of the device library, and the update or the check.
#pragma once

int RunConsoleProgram(int argc, char** argv);
