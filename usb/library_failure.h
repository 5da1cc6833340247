// What the programs say, after "Velqport.dll Not Found.", of a device library that could not
// be bound: where it was looked for, and why it was refused.
#pragma once

#include <string>

class UsbLibrary;

// One line: absent from every directory searched (which, the program's own first), not
// loadable (the loader's words), or loaded from a file that lacks an entry point (which).
std::string DescribeLibraryFailure(const UsbLibrary& binding, const char* libraryName);
