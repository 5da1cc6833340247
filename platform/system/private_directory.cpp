/*
 * Turns the privacy rule of private_directory_rule.h into one-line reasons that a user can read,
 * and makes the directories it is applied to. A status is judged for its fault, the fault becomes
 * words, and the path is put before them. Making and checking are separate steps: a caller that
 * needs both makes first, then opens, since making does not look at owner or mode.
 */
#include "platform/system/private_directory.h"

#include "platform/system/private_directory_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string Reason(const std::string& what, const std::string& path, int errorNumber) {
    return what + " " + path + ": " + std::strerror(errorNumber);
}

std::string NotAlone(const std::string& path, const std::string& why) {
    return path + " is not a directory of this user's alone: it " + why;
}

// None gives an empty string, which callers read as no fault, so any new fault needs words that
// are not empty.
std::string Why(PrivacyFault fault, uid_t owner) {
    switch (fault) {
        case PrivacyFault::None:
            return {};
        case PrivacyFault::OtherOwner:
            return "belongs to user " + std::to_string(owner);
        case PrivacyFault::NotADirectory:
            return "is not a directory";
        default:
            return std::string("is ") + FaultWords(fault);
    }
}

}  // namespace

std::string WhyNotUsersAlone(const struct stat& status, uid_t user) {
    return Why(FaultOfDirectory(status, user), status.st_uid);
}

std::string WhyNotPrivateDirectory(const std::string& path, uid_t user) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return Reason("cannot examine", path, errno);
    }
    const std::string why = WhyNotUsersAlone(status, user);
    return why.empty() ? why : NotAlone(path, why);
}

FileDescriptor OpenPrivateDirectory(const std::string& path, uid_t user, std::string& problem,
                                    bool* missing) {
    PrivateDirectoryOpening opening = OpenDirectoryOfUsersAlone(AT_FDCWD, path.c_str(), user);
    // ENOENT from the open also covers a missing parent; a failed fstat never counts as missing.
    if (missing != nullptr) {
        *missing = !opening.examined && opening.openError == ENOENT;
    }
    if (opening.opened && !opening.examined) {
        problem = Reason("cannot examine", path, opening.openError);
        return {};
    }
    if (!opening.examined) {
        // A symbolic link, or something that is not a directory, says what it is.
        const int error = opening.openError;
        struct stat status {};
        // This second look by name only words the message. When an earlier component caused the
        // error, lstat fails too and the open's own error is told.
        if ((error == ELOOP || error == ENOTDIR) && lstat(path.c_str(), &status) == 0) {
            problem = NotAlone(path, WhyNotUsersAlone(status, user));
        } else {
            problem = Reason("cannot open", path, error);
        }
        return {};
    }
    if (opening.fault != PrivacyFault::None) {
        problem = NotAlone(path, Why(opening.fault, opening.owner));
        return {};
    }
    // A member of a local is not moved on return by itself.
    return std::move(opening.directory);
}

bool MakePrivateDirectories(const std::string& path, std::string& problem) {
    // Each prefix that ends before a slash, then the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "/a/b" the prefixes are "/a" and "/a/b": the search starts at 1, past the root's
        // slash. At npos, substr takes the whole path.
        const std::string prefix = path.substr(0, end);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = Reason("cannot create", prefix, errno);
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}
