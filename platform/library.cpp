#include "platform/library.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

std::string PlatformLibraryName(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return {};
    }
    const std::string suffix = ".dll";
    if (name.size() > suffix.size()) {
        // Foo.DLL has the tail .DLL, which lowers to .dll, and becomes libfoo.so; libz.so.1 and a
        // bare .dll pass unchanged. The unsigned char cast is needed because tolower is undefined
        // for other negative values than EOF.
        std::string tail = name.substr(name.size() - suffix.size());
        for (char& c : tail) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (tail == suffix) {
            std::string stem = name.substr(0, name.size() - suffix.size());
            for (char& c : stem) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return "lib" + stem + ".so";
        }
    }
    return name;
}

HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string fileName = PlatformLibraryName(name);
    if (fileName.empty()) {
        return nullptr;
    }
    // A bare name makes the dynamic linker search the run path of the program ($ORIGIN
    // relative), LD_LIBRARY_PATH and the system's directories; it never looks in the
    // current directory unless one of those names it, which our run path does not.
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    FARPROC procedure = nullptr;
    // A cast from a data pointer to a function pointer is not portable C++, so the bytes are
    // copied, which needs equal sizes.
    static_assert(sizeof(procedure) == sizeof(symbol));
    std::memcpy(&procedure, &symbol, sizeof(procedure));
    return procedure;
}

bool FreeLibrary(HMODULE module) {
    return module != nullptr && dlclose(module) == 0;
}
