// The console program from its command line to its exit status: the guard against a second
// run, the binding of the device library, and the update or the check.
#pragma once

int RunConsoleProgram(int argc, char** argv);

// A guard of the console's own: the desktop program's guard is held for as long as its
// window is open, and a console run must not be refused for a window left open. Per user,
// so that no two console runs of one user drive a printer at once.
inline constexpr const char* kConsoleGuardName = "KORVANDELL HLR7300 Update Tool console";
