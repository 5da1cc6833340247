// Loading a shared library by its bare name and looking up entry points, the way the
// system finds libraries: the program's own library directory through its run path,
// then the system's directories; never the current directory.
#pragma once

#include <string>
#include <vector>

using HMODULE = void*;
using FARPROC = void (*)();

// A bare Windows-style name ("Velqport.dll") maps to the platform's file name
// ("libvelqport.so"); any other name is passed on unchanged. A name with a slash is
// refused: the tool never loads a library from a path of its own making.
std::string PlatformLibraryName(const std::string& name);

HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);

// Where a bare name is looked for, to say so when it was not found: the program's own
// library directory (beside its bin/, where its run path points, whether or not it exists),
// then the other directories the loader searches (LD_LIBRARY_PATH, the system's), in order,
// each once.
struct LibrarySearchPath {
    std::string ownDirectory;
    std::vector<std::string> otherDirectories;
};
LibrarySearchPath LibrarySearchDirectories();

// The loader's own words for the last LoadLibraryA that failed; empty after one that loaded.
std::string LastLibraryError();

// The file the module was loaded from; empty when it cannot be told.
std::string LibraryFilePath(HMODULE module);
