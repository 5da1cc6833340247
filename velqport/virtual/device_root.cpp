#include "velqport/virtual/device_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velqport {

namespace {

bool IsSetAndNotEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

FileDescriptor CheckedDirectory(FileDescriptor directory, uid_t user) {
    struct stat status {};
    if (!directory.Valid() || fstat(directory.Get(), &status) != 0 ||
        !IsPrivateDirectory(status, user)) {
        return {};
    }
    return directory;
}

struct DirCloser {
    void operator()(DIR* stream) const { closedir(stream); }
};

// Calls visit with every entry of the open directory, read from the start.
template <typename Visit>
void VisitEntries(int directory, Visit visit) {
    // The stream takes its own descriptor, positioned at the start.
    FileDescriptor own(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.Valid()) {
        return;
    }
    std::unique_ptr<DIR, DirCloser> stream(fdopendir(own.Get()));
    if (!stream) {
        return;
    }
    own.Release();
    while (const dirent* entry = readdir(stream.get())) {
        visit(*entry);
    }
}

}  // namespace

std::string ChooseDeviceRoot(const char* deviceDir, const char* runtimeDir, uid_t user) {
    if (IsSetAndNotEmpty(deviceDir)) {
        return deviceDir;
    }
    if (IsSetAndNotEmpty(runtimeDir)) {
        return std::string(runtimeDir) + "/velqport";
    }
    return "/tmp/velqport-" + std::to_string(user);
}

std::string DeviceRootOfProcess() {
    return ChooseDeviceRoot(std::getenv("VELQPORT_DEVICE_DIR"), std::getenv("XDG_RUNTIME_DIR"),
                            DeviceUser());
}

uid_t DeviceUser() {
    // The effective user: the one that owns what this process creates.
    return geteuid();
}

bool IsPrivateDirectory(const struct stat& status, uid_t user) {
    return WhyNotPrivate(status, user).empty();
}

std::vector<std::string> OrderDeviceNames(std::vector<std::string> entries) {
    std::erase_if(entries,
                  [](const std::string& name) { return name.empty() || name.front() == '.'; });
    // std::string compares its characters as unsigned bytes.
    std::sort(entries.begin(), entries.end());
    return entries;
}

FileDescriptor OpenPrivateDirectory(const std::string& path, uid_t user) {
    // The test is made on the directory that was opened, so what is checked is what is used.
    return CheckedDirectory(FileDescriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                            user);
}

FileDescriptor OpenPrivateDirectory(int parent, const std::string& name, uid_t user) {
    // A symbolic link is not followed: a link to a device's directory would be the same
    // printer counted a second time, under another name.
    return CheckedDirectory(FileDescriptor(openat(parent, name.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                            user);
}

std::vector<std::string> ListEntries(int directory) {
    std::vector<std::string> names;
    VisitEntries(directory, [&names](const dirent& entry) {
        const std::string name = entry.d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    });
    return names;
}

std::vector<RootEntry> ListDeviceEntries(int root) {
    std::vector<RootEntry> entries;
    VisitEntries(root, [&entries](const dirent& entry) {
        // Hidden names, "." and ".." among them, are no devices.
        if (entry.d_name[0] != '.') {
            entries.push_back(RootEntry{entry.d_name, entry.d_ino});
        }
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string WhyNotPrivate(const struct stat& status, uid_t user) {
    if (!S_ISDIR(status.st_mode)) {
        return "not a directory";
    }
    if (status.st_uid != user) {
        return "owned by user " + std::to_string(status.st_uid) + ", not by user " +
               std::to_string(user);
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        return "writable by its group";
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        return "writable by others";
    }
    return {};
}

FileDescriptor OpenDeviceRoot(const std::string& path, uid_t user, Failure& failure) {
    FileDescriptor root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        const int error = errno;
        if (error == ENOENT) {
            failure = Failed(VELQPORT_REASON_NO_DEVICE,
                             "no printer is attached (there is no device root " + path + ")");
        } else {
            const std::string why = error == ELOOP     ? "a loop of symbolic links"
                                    : error == ENOTDIR ? "not a directory"
                                                       : std::strerror(error);
            failure = Failed(VELQPORT_REASON_DEVICE_ROOT,
                             "the device root " + path + " is refused: " + why);
        }
        return {};
    }
    struct stat status {};
    if (fstat(root.Get(), &status) != 0) {
        failure = Failed(VELQPORT_REASON_DEVICE_ROOT,
                         "the device root " + path + " is refused: " + std::strerror(errno));
        return {};
    }
    if (const std::string why = WhyNotPrivate(status, user); !why.empty()) {
        failure =
            Failed(VELQPORT_REASON_DEVICE_ROOT, "the device root " + path + " is refused: " + why);
        return {};
    }
    return root;
}

}  // namespace velqport
