#include "velqport/virtual/device_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/system/private_directory_rule.h"

namespace velqport {

namespace {

bool IsSetAndNotEmpty(const char* value) {
    return value != nullptr && value[0] != '\0';
}

std::string RootRefused(const std::string& path, const std::string& why) {
    return "the device root " + path + " is refused: " + why;
}

std::string Why(PrivacyFault fault, uid_t owner, uid_t user) {
    if (fault == PrivacyFault::OtherOwner) {
        return "owned by user " + std::to_string(owner) + ", not by user " + std::to_string(user);
    }
    return FaultWords(fault);
}

struct DirCloser {
    void operator()(DIR* stream) const { closedir(stream); }
};

// Calls visit with every entry of the open directory, read from the start.
template <typename Visit>
void VisitEntries(int directory, Visit visit) {
    // The stream takes its own descriptor, positioned at the start.
    FileDescriptor own(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here visits nothing, so to the callers it looks like an empty directory.
    if (!own.Valid()) {
        return;
    }
    std::unique_ptr<DIR, DirCloser> stream(fdopendir(own.Get()));
    if (!stream) {
        return;
    }
    // From here the stream owns the descriptor and closedir closes it; left in own as well, it
    // would be closed twice. When fdopendir fails, own still has it.
    own.Release();
    while (const dirent* entry = readdir(stream.get())) {
        visit(*entry);
    }
}

}  // namespace

// An empty variable counts as unset. deviceDir is used as it stands, while runtimeDir gets a
// subdirectory: "/run/user/1000" becomes "/run/user/1000/velqport". With neither set, user 1000
// gets "/tmp/velqport-1000".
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
    return FaultOfDirectory(status, user) == PrivacyFault::None;
}

// Drops empty and hidden names and sorts the rest by bytes, not by number or alphabet: "p10" comes
// before "p2", and "B" before "a".
std::vector<std::string> OrderDeviceNames(std::vector<std::string> entries) {
    std::erase_if(entries,
                  [](const std::string& name) { return name.empty() || name.front() == '.'; });
    // std::string compares its characters as unsigned bytes.
    std::sort(entries.begin(), entries.end());
    return entries;
}

FileDescriptor OpenDeviceDirectory(int parent, const std::string& name, uid_t user) {
    // A symbolic link is not followed: a link to a device's directory would be the same
    // printer counted a second time, under another name.
    return OpenDirectoryOfUsersAlone(parent, name.c_str(), user).directory;
}

// Keeps hidden names, unlike ListDeviceEntries, and leaves the names in the order readdir gives
// them.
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
    // readdir promises no order, and device indexes follow the positions in this list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

FileDescriptor OpenDeviceRoot(const std::string& path, uid_t user, Failure& failure) {
    PrivateDirectoryOpening root =
        OpenDirectoryOfUsersAlone(AT_FDCWD, path.c_str(), user, FinalLink::Followed);
    if (!root.opened) {
        const int error = root.openError;
        if (error == ENOENT) {
            failure = Failed(VELQPORT_REASON_NO_DEVICE,
                             "no printer is attached (there is no device root " + path + ")");
        } else {
            const std::string why = error == ELOOP     ? "a loop of symbolic links"
                                    : error == ENOTDIR ? "not a directory"
                                                       : std::strerror(error);
            failure = Failed(VELQPORT_REASON_DEVICE_ROOT, RootRefused(path, why));
        }
        return {};
    }
    if (!root.examined) {
        failure =
            Failed(VELQPORT_REASON_DEVICE_ROOT, RootRefused(path, std::strerror(root.openError)));
        return {};
    }
    if (root.fault != PrivacyFault::None) {
        failure = Failed(VELQPORT_REASON_DEVICE_ROOT,
                         RootRefused(path, Why(root.fault, root.owner, user)));
        return {};
    }
    return std::move(root.directory);
}

}  // namespace velqport
