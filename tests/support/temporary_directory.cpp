/*
 * Makes a uniquely named directory on construction and deletes its whole tree on destruction,
 * ending the program if it cannot be made.
 */
#include "tests/support/temporary_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

std::filesystem::path SystemTemporaryDirectory() {
    // An empty TMPDIR counts as unset.
    const char* variable = std::getenv("TMPDIR");
    return variable != nullptr && *variable != '\0' ? variable : "/tmp";
}

}  // namespace

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
    // mkdtemp makes it with mode 0700 under a name nobody could have chosen first.
    const std::string pattern = (SystemTemporaryDirectory() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern stays whole for the message.
    std::string name = pattern;
    if (mkdtemp(name.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary directory %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        std::fflush(nullptr);
        std::exit(EXIT_FAILURE);
    }
    path = name;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing.
    std::filesystem::remove_all(path, ignored);
}
