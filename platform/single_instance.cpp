#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string FromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}

// Keeps the name usable as one path component.
std::string Sanitised(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        out += plain ? c : '_';
    }
    return out;
}

bool PrivateDirectory(const std::string& directory) {
    struct stat info {};
    if (lstat(directory.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 022) == 0;
}

// The per-user runtime directory, or a private directory of our own under /tmp where it
// is unset: a lock file in a shared, writable place could be planted by another user.
std::string LockDirectory() {
    const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && PrivateDirectory(runtime)) {
        return runtime;
    }
    const std::string fallback = "/tmp/hlr7300-lut-update-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return PrivateDirectory(fallback) ? fallback : std::string();
}

std::string DisplayName() {
    std::string display = FromEnvironment("WAYLAND_DISPLAY");
    if (display.empty()) {
        display = FromEnvironment("DISPLAY");
    }
    return display.empty() ? std::string("none") : display;
}

}  // namespace

std::string SingleInstanceGuard::LockPathFor(const std::string& name) {
    const std::string directory = LockDirectory();
    if (directory.empty()) {
        return {};
    }
    return directory + "/" + Sanitised(name) + "@" + Sanitised(DisplayName()) + ".lock";
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& name) : path(LockPathFor(name)) {
    if (path.empty()) {
        return;
    }
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return;
    }
    int status;
    do {
        status = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status == 0) {
        outcome = Result::Acquired;
    } else {
        outcome = errno == EWOULDBLOCK ? Result::AlreadyRunning : Result::Failed;
        close(descriptor);
        descriptor = -1;
    }
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}
