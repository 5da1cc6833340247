// Loading a shared library by its bare name and looking up entry points, the way the
// system finds libraries: the program's own library directory through its run path,
// then the system's directories; never the current directory.
#pragma once

#include <string>

using HMODULE = void*;
using FARPROC = void (*)();

// A bare Windows-style name ("Velqport.dll") maps to the platform's file name
// ("libvelqport.so"); any other name is passed on unchanged. A name with a slash is
// refused: the tool never loads a library from a path of its own making.
std::string PlatformLibraryName(const std::string& name);

HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
