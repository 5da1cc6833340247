#include "velqport/virtual/device_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace velqport {

namespace {

bool IsSetAndNotEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

UniqueFd CheckedDirectory(UniqueFd directory, uid_t user) {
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
    return S_ISDIR(status.st_mode) && status.st_uid == user &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> OrderDeviceNames(std::vector<std::string> entries) {
    std::erase_if(entries,
                  [](const std::string& name) { return name.empty() || name.front() == '.'; });
    // std::string compares its characters as unsigned bytes.
    std::sort(entries.begin(), entries.end());
    return entries;
}

UniqueFd OpenPrivateDirectory(const std::string& path, uid_t user) {
    // The test is made on the directory that was opened, so what is checked is what is used.
    return CheckedDirectory(UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), user);
}

UniqueFd OpenPrivateDirectory(int parent, const std::string& name, uid_t user) {
    return CheckedDirectory(
        UniqueFd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), user);
}

std::vector<std::string> ListEntries(int directory) {
    std::vector<std::string> names;
    // The stream takes its own descriptor, positioned at the start.
    UniqueFd own(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.Valid()) {
        return names;
    }
    std::unique_ptr<DIR, DirCloser> stream(fdopendir(own.Get()));
    if (!stream) {
        return names;
    }
    own.Release();
    while (const dirent* entry = readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace velqport
