#include "platform/system/replaced_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/system/file_descriptor.h"
#include "platform/system/files.h"

namespace {

// Names already taken are passed over; past this many the directory is not usable.
constexpr int kTemporaryNameAttempts = 16;
// The longest name a directory entry takes.
constexpr std::size_t kLongestName = 255;

std::string ReasonOf(const char* what, int errorNumber) {
    return std::string(what) + ": " + std::strerror(errorNumber);
}

// A name nobody can have chosen first; the exclusive create makes sure of it all the same.
std::string TemporaryName(const std::string& name) {
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof(random), GRND_NONBLOCK) != sizeof(random)) {
        static std::uint64_t counter = 0;
        random = (static_cast<std::uint64_t>(getpid()) << 32) ^ ++counter;
    }
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), ".%016llx", static_cast<unsigned long long>(random));
    const std::size_t room = kLongestName - 1 - std::strlen(suffix);
    return "." + name.substr(0, room) + suffix;
}

// The text in a new file of that name in the directory, on the disk and closed; false with
// the reason otherwise, and created when the file was made all the same.
bool WriteNewFile(int directory, const std::string& name, std::string_view text,
                  unsigned permissions, bool& created, std::string& reason) {
    FileDescriptor file(openat(directory, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    created = file.Valid();
    if (!file.Valid()) {
        const int error = errno;
        reason = ReasonOf("cannot create a file in its directory", error);
        errno = error;
        return false;
    }
    if (!WriteAll(file.Get(), text)) {
        reason = ReasonOf("cannot write", errno);
        return false;
    }
    if (fchmod(file.Get(), static_cast<mode_t>(permissions)) != 0) {
        reason = ReasonOf("cannot set its permissions", errno);
        return false;
    }
    if (fsync(file.Get()) != 0) {
        reason = ReasonOf("cannot write", errno);
        return false;
    }
    if (close(file.Release()) != 0) {
        reason = ReasonOf("cannot write", errno);
        return false;
    }
    return true;
}

}  // namespace

bool SplitReplacedFilePath(const std::string& path, ReplacedFileName& parts, std::string& reason) {
    if (path.empty()) {
        reason = "no file is named";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    parts.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) {
        parts.directory = ".";
    } else {
        parts.directory = slash == 0 ? "/" : path.substr(0, slash);
    }
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        reason = "it names a directory, not a file";
        return false;
    }
    return true;
}

bool ReplaceFile(const std::string& path, std::string_view text, unsigned permissions,
                 std::string& reason) {
    ReplacedFileName parts;
    if (!SplitReplacedFilePath(path, parts, reason)) {
        return false;
    }
    // The directory as named, links and all: the caller chose it. Within it nothing is
    // followed, and everything is relative to this one opening.
    const FileDescriptor directory(
        open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.Valid()) {
        reason = ReasonOf("cannot open its directory", errno);
        return false;
    }
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryName(parts.name);
        bool created = false;
        if (WriteNewFile(directory.Get(), temporary, text, permissions, created, reason)) {
            break;
        }
        // A file that was made and could not be finished is the program's own to remove; a
        // name that was taken is somebody else's, and another is tried.
        if (created) {
            unlinkat(directory.Get(), temporary.c_str(), 0);
            return false;
        }
        if (errno != EEXIST || attempt + 1 == kTemporaryNameAttempts) {
            return false;
        }
    }
    // rename replaces the entry of that name, a symbolic link as much as a file, and never
    // what a link points to.
    if (renameat(directory.Get(), temporary.c_str(), directory.Get(), parts.name.c_str()) != 0) {
        reason = ReasonOf("cannot put it in place", errno);
        unlinkat(directory.Get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}
