/*
 * Keeps the count of tries as a decimal number in a file named after the USB port, so that it
 * outlasts the process: Made reads it, Keep replaces it, Forget removes it.
 */
#include "cli/on_plug_tries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/system/file_descriptor.h"
#include "platform/system/replaced_file.h"

OnPlugTries::OnPlugTries(std::string directory, const std::string& kernelName)
    : path(std::move(directory) + "/tries-" + kernelName) {}

int OnPlugTries::Made() const {
    // Neither a link nor a FIFO planted in its place is followed or waited on.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) {
        return 0;
    }
    char text[16];
    const ssize_t length = ::read(file.Get(), text, sizeof text);
    if (length <= 0) {
        return 0;
    }
    int tries = 0;
    // The text has no terminating zero, so the end is given by length. "3\n" yields 3, parsing
    // stopping at the newline; no number, zero or a negative one counts as no tries.
    const auto [end, failure] = std::from_chars(text, text + length, tries);
    return failure == std::errc() && tries > 0 ? tries : 0;
}

bool OnPlugTries::Keep(int tries) {
    std::string reason;
    if (!ReplaceFile(path, std::to_string(tries) + "\n", 0600, reason)) {
        error = "cannot keep the count of tries in " + path + ": " + reason;
        return false;
    }
    return true;
}

bool OnPlugTries::Forget() {
    // A file already absent is success, as after a first try that is done.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
