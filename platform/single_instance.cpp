/*
 * Lets one process at a time hold an exclusive flock on a file whose path is made from the user,
 * the host, the desktop and the given name. The constructor works out that path, opens the file,
 * checks it and tries the lock without waiting. The open descriptor is the lock, so it stays open
 * for as long as the guard lives. Every path that does not acquire the lock leaves the descriptor
 * at -1.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFallbackFolder = "hlr7300-lut-update";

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
        // A slash cannot start another path component, and an '@' in a part cannot be mistaken for
        // the separator in the lock's name. ":0" becomes "_0".
        out += plain ? c : '_';
    }
    return out;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether path is a directory of user's own (not reached through a symbolic link) that
// nobody else can write to.
bool OwnPrivateDirectory(const std::string& path, uid_t user) {
    struct stat info {};
    // lstat looks at a final link itself, which then fails the directory test. The mask 022 is the
    // write bits of group and others: mode 0755 passes, 0775 leaves 020 and is refused.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
           (info.st_mode & 022) == 0;
}

std::string HomeOf(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    // pw_dir points into buffer, so the returned string has to copy it before buffer goes away.
    return found->pw_dir;
}

std::string HostName() {
    // Zeroed and filled one byte short, so the name ends in a null even if it was cut to fit.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return "localhost";
    }
    return name;
}

bool MakeDirectory(const std::string& path, std::string& problem) {
    // EEXIST does not tell what stands there or whose it is; ChooseLockDirectory checks the folder
    // that will hold the lock afterwards.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    problem = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::string DesktopOf(const std::string& wayland, const std::string& display) {
    if (!wayland.empty()) {
        return "wayland-" + wayland;
    }
    if (display.empty()) {
        return "none";
    }
    // The last colon splits, so colons within the host stay in the host.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return display;
    }
    std::string host = display.substr(0, colon);
    if (host == "unix") {
        host.clear();
    }
    const std::string rest = display.substr(colon + 1);
    std::string number = rest.substr(0, rest.find('.'));
    // For "0.1" the number is "0", so the screen starts at index 2 and is "1". For "0." it is
    // empty and fails the digit test below.
    const std::string screen =
        rest.find('.') == std::string::npos ? "0" : rest.substr(number.size() + 1);
    // Digits only, and at most nine, keep std::stoul below from throwing. A name that fails is
    // returned unchanged and counts as a desktop of its own.
    if (!AllDigits(number) || !AllDigits(screen) || number.size() > 9) {
        return display;
    }
    // ":00" is display 0 as well.
    number = std::to_string(std::stoul(number));
    return host + ":" + number;
}

std::string ChooseLockDirectory(uid_t user, const std::string& runUserBase, const std::string& home,
                                std::string& problem) {
    // For uid 1000 under "/run/user" this is "/run/user/1000". It is used only if it already
    // exists, never created here.
    const std::string runtime = runUserBase + "/" + std::to_string(user);
    if (OwnPrivateDirectory(runtime, user)) {
        return runtime;
    }
    // The home directory is the user's own: nobody else can make a place in it first.
    if (home.empty() || home.front() != '/') {
        problem = "user " + std::to_string(user) + " has no home directory to keep a lock in";
        return {};
    }
    const std::string cache = home + "/.cache";
    const std::string fallback = cache + "/" + kFallbackFolder;
    // mkdir makes one level at a time, so the cache directory has to come first.
    if (!MakeDirectory(cache, problem) || !MakeDirectory(fallback, problem)) {
        return {};
    }
    if (!OwnPrivateDirectory(fallback, user)) {
        problem = fallback + " is not a directory of this user's alone";
        return {};
    }
    return fallback;
}

std::string SingleInstanceGuard::LockPathFor(const std::string& name, std::string& problem) {
    const uid_t user = getuid();
    const std::string directory = ChooseLockDirectory(user, "/run/user", HomeOf(user), problem);
    if (directory.empty()) {
        return {};
    }
    // The host too: a home directory may be shared by several machines, each with its ":0".
    const std::string desktop =
        DesktopOf(FromEnvironment("WAYLAND_DISPLAY"), FromEnvironment("DISPLAY"));
    return directory + "/" + Sanitised(name) + "@" + Sanitised(HostName()) + "@" +
           Sanitised(desktop) + ".lock";
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& name)
    : path(LockPathFor(name, problem)) {
    if (path.empty()) {
        return;
    }
    // A file left by an earlier run is opened again, since the lock counts and not the file's
    // existence. O_CLOEXEC matters because a program started by exec would otherwise share the
    // open file and keep the lock held.
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        problem = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    // Checked through the descriptor, so the answer is about the very file that gets locked.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        problem = path + " is not a file of this user's";
        close(descriptor);
        descriptor = -1;
        return;
    }
    int status;
    do {
        status = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status == 0) {
        outcome = Result::Acquired;
        return;
    }
    // errno has to be read before close, which may change it.
    if (errno == EWOULDBLOCK) {
        outcome = Result::AlreadyRunning;
    } else {
        problem = "cannot lock " + path + ": " + std::strerror(errno);
    }
    close(descriptor);
    descriptor = -1;
}

// Closing releases the lock but leaves the file. Were it deleted, one process could hold the old
// file's lock while another locks a new file at the same path.
SingleInstanceGuard::~SingleInstanceGuard() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}
