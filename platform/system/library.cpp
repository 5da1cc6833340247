/*
 * Loads shared libraries by bare name through the dynamic linker, looks up their entry points and
 * reports where a name would be searched for. LoadLibraryA first puts the name through
 * PlatformLibraryName, and its handle is what GetProcAddress, LibraryFilePath and FreeLibrary work
 * on. Once it has called dlopen it leaves the outcome in one process-wide string, which
 * LastLibraryError copies out.
 */
#include "platform/system/library.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

std::string lastLibraryError;

// The directory of the running program, as the loader's $ORIGIN.
std::filesystem::path ProgramDirectory() {
    // A failed read of the link gives an empty path, which LibrarySearchDirectories takes to mean
    // that ownDirectory stays empty.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

// The loader's search path for a name that this program asks for.
std::vector<std::string> LoaderSearchPath() {
    std::vector<std::string> directories;
    void* program = dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) {
        return directories;
    }
    Dl_serinfo size{};
    // The first query yields the size and the entry count; the size check ensures that the header
    // copied below fits in the storage.
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        // Dl_serinfo ends in a flexible array; the loader says how much room it needs.
        const auto storage = std::make_unique<std::max_align_t[]>(
            (size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        // RTLD_DI_SERINFO needs dls_size and dls_cnt filled in beforehand, so the header from the
        // first query is copied in.
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.get());
        *info = size;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned index = 0; index < info->dls_cnt; ++index) {
                std::string directory =
                    std::filesystem::path(info->dls_serpath[index].dls_name).lexically_normal();
                // Normalizing keeps a trailing slash, so "/usr/lib/" is cut to "/usr/lib" for
                // duplicates to compare equal; the root "/" stays.
                while (directory.size() > 1 && directory.back() == '/') {
                    directory.pop_back();
                }
                directories.push_back(directory);
            }
        }
    }
    dlclose(program);
    return directories;
}

}  // namespace

std::string PlatformLibraryName(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return {};
    }
    const std::string suffix = ".dll";
    // The strict comparison leaves a name that is only ".dll" unchanged, as its stem would be
    // empty.
    if (name.size() > suffix.size()) {
        std::string tail = name.substr(name.size() - suffix.size());
        for (char& c : tail) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (tail == suffix) {
            // "Codec.DLL" has the tail ".dll" once lowered and the stem "codec", giving
            // "libcodec.so".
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
    HMODULE module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror is asked only after a failure, and its text is copied because later loader calls may
    // overwrite it.
    const char* error = module == nullptr ? dlerror() : nullptr;
    lastLibraryError = error != nullptr ? error : "";
    return module;
}

std::string LastLibraryError() {
    return lastLibraryError;
}

LibrarySearchPath LibrarySearchDirectories() {
    LibrarySearchPath search;
    const std::filesystem::path program = ProgramDirectory();
    if (!program.empty()) {
        // For a program in /opt/tool/bin, a relative LUT_PRIVATE_LIBDIR is resolved against
        // /opt/tool.
        search.ownDirectory = (program.parent_path() / LUT_PRIVATE_LIBDIR).lexically_normal();
    }
    for (std::string& directory : LoaderSearchPath()) {
        // The linear search keeps the loader's order, which a sorted set would lose.
        const bool seen = directory == search.ownDirectory ||
                          std::find(search.otherDirectories.begin(), search.otherDirectories.end(),
                                    directory) != search.otherDirectories.end();
        if (!seen) {
            search.otherDirectories.push_back(std::move(directory));
        }
    }
    return search;
}

std::string LibraryFilePath(HMODULE module) {
    link_map* map = nullptr;
    if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    FARPROC procedure = nullptr;
    static_assert(sizeof(procedure) == sizeof(symbol));
    // Copying the bytes avoids a direct cast from object pointer to function pointer, which C++
    // supports only conditionally.
    std::memcpy(&procedure, &symbol, sizeof(procedure));
    return procedure;
}

bool FreeLibrary(HMODULE module) {
    // dlclose drops one reference, so the library can stay loaded while others hold it.
    return module != nullptr && dlclose(module) == 0;
}
