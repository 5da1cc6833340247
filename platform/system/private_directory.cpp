#include "platform/system/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(const std::string& what, const std::string& path, int errorNumber) {
    return what + " " + path + ": " + std::strerror(errorNumber);
}

std::string NotAlone(const std::string& path, const std::string& why) {
    return path + " is not a directory of this user's alone: it " + why;
}

}  // namespace

std::string WhyNotUsersAlone(const struct stat& status, uid_t user) {
    if (S_ISLNK(status.st_mode)) {
        return "is a symbolic link";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "is not a directory";
    }
    if (status.st_uid != user) {
        return "belongs to user " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        return "is writable by others";
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        return "is writable by its group";
    }
    return {};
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
    if (missing != nullptr) {
        *missing = false;
    }
    FileDescriptor directory(
        open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!directory.Valid()) {
        const int error = errno;
        if (missing != nullptr) {
            *missing = error == ENOENT;
        }
        // A symbolic link, or something that is not a directory, says what it is.
        struct stat status {};
        if ((error == ELOOP || error == ENOTDIR) && lstat(path.c_str(), &status) == 0) {
            problem = NotAlone(path, WhyNotUsersAlone(status, user));
        } else {
            problem = Reason("cannot open", path, error);
        }
        return {};
    }
    struct stat status {};
    if (fstat(directory.Get(), &status) != 0) {
        problem = Reason("cannot examine", path, errno);
        return {};
    }
    if (const std::string why = WhyNotUsersAlone(status, user); !why.empty()) {
        problem = NotAlone(path, why);
        return {};
    }
    return directory;
}

bool MakePrivateDirectories(const std::string& path, std::string& problem) {
    // Each prefix that ends before a slash, then the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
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
