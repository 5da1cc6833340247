#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/display_name.h"
#include "platform/system/private_directory.h"
#include "platform/system/user_directories.h"

namespace {

constexpr const char* kFallbackFolder = "hlr7300-lut-update";
// Each try finds the file that a holder removed while this run was opening it; more than a
// few in a row means something keeps replacing it.
constexpr int kLockAttempts = 8;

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

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return "localhost";
    }
    return name;
}

bool MakeDirectory(const std::string& path, std::string& problem) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    problem = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::string RunUserBase() {
    const std::string base = FromEnvironment("HLR7300_RUN_USER_BASE");
    return !base.empty() && base.front() == '/' ? base : std::string("/run/user");
}

std::string ChooseLockDirectory(uid_t user, const std::string& runUserBase,
                                const std::string& cacheHome, std::string& problem) {
    const std::string runtime = runUserBase + "/" + std::to_string(user);
    if (WhyNotPrivateDirectory(runtime, user).empty()) {
        return runtime;
    }
    // Below the user's own cache directory: nobody else can make a place in it first, and
    // the place is checked below all the same.
    if (cacheHome.empty() || cacheHome.front() != '/') {
        problem = "user " + std::to_string(user) + " has no home directory to keep a lock in";
        return {};
    }
    const std::string fallback = cacheHome + "/" + kFallbackFolder;
    if (!MakeDirectory(cacheHome, problem) || !MakeDirectory(fallback, problem)) {
        return {};
    }
    if (std::string why = WhyNotPrivateDirectory(fallback, user); !why.empty()) {
        problem = std::move(why);
        return {};
    }
    return fallback;
}

std::string SingleInstanceGuard::LockPathFor(const std::string& name, std::string& problem,
                                             const std::string& lockDirectory) {
    const uid_t user = getuid();
    std::string directory = lockDirectory;
    if (directory.empty()) {
        directory = ChooseLockDirectory(user, RunUserBase(), UserCacheHome(), problem);
        if (directory.empty()) {
            return {};
        }
    } else if (std::string why = WhyNotPrivateDirectory(directory, user); !why.empty()) {
        problem = std::move(why);
        return {};
    }
    // The host too: a home directory may be shared by several machines, each with its ":0".
    const std::string desktop =
        DesktopOf(FromEnvironment("WAYLAND_DISPLAY"), FromEnvironment("DISPLAY"));
    return directory + "/" + Sanitised(name) + "@" + Sanitised(HostName()) + "@" +
           Sanitised(desktop) + ".lock";
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& name, const std::string& lockDirectory)
    : path(LockPathFor(name, problem, lockDirectory)) {
    if (!path.empty()) {
        outcome = Acquire();
    }
}

// A holder removes the file while it still holds the lock on it (see the destructor). A run
// that opened the file before that removal and locked it after holds a lock on a file that
// is no longer at the path, while another run may create and lock a new one there: so a lock
// counts only on the file the path still names, and is taken again otherwise.
SingleInstanceGuard::Result SingleInstanceGuard::Acquire() {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        descriptor.Reset(
            open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (!descriptor.Valid()) {
            problem = "cannot open " + path + ": " + std::strerror(errno);
            return Result::Failed;
        }
        struct stat info {};
        if (fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != getuid()) {
            problem = path + " is not a file of this user's";
            Release();
            return Result::Failed;
        }
        int status;
        do {
            status = flock(descriptor.Get(), LOCK_EX | LOCK_NB);
        } while (status != 0 && errno == EINTR);
        if (status != 0) {
            const int error = errno;
            Release();
            if (error == EWOULDBLOCK) {
                return Result::AlreadyRunning;
            }
            problem = "cannot lock " + path + ": " + std::strerror(error);
            return Result::Failed;
        }
        if (StillLinked()) {
            holder = getpid();
            return Result::Acquired;
        }
        Release();
    }
    problem = "cannot lock " + path + ": the file keeps being replaced";
    return Result::Failed;
}

bool SingleInstanceGuard::StillLinked() const {
    struct stat held {};
    struct stat named {};
    return fstat(descriptor.Get(), &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void SingleInstanceGuard::Release() {
    descriptor.Reset();
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (!descriptor.Valid()) {
        return;
    }
    // Removed while still locked, and only while the path names this file: whoever opened it
    // meanwhile finds it gone once it has the lock, and takes the lock again on a new file.
    // A child forked from the holder shares the lock but does not end it.
    if (holder == getpid() && StillLinked()) {
        unlink(path.c_str());
    }
    Release();
}
