/*
 * Finds a base directory by trying the named variable, then the home directory with a fixed path
 * below it. A relative or empty value is passed over as if it were unset, and nothing here checks
 * that a directory exists.
 */
#include "platform/system/user_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        return home;
    }
    // The entry's strings lie in this buffer, so the path is copied into the returned string
    // before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string UserBaseDirectory(const char* variable, const char* underHome) {
    if (const char* named = std::getenv(variable); IsAbsolute(named)) {
        return named;
    }
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/" + underHome;
}

std::string UserStateDirectory() {
    return UserBaseDirectory("XDG_STATE_HOME", ".local/state");
}

std::string UserCacheHome() {
    return UserBaseDirectory("XDG_CACHE_HOME", ".cache");
}
