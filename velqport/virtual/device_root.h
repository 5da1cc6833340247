// Where attached devices are found, and which of the directories there the library trusts:
// only those of the process's own user that nobody else can write, so that a printer that
// another user planted is never attached.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/system/file_descriptor.h"
#include "velqport/failure.h"

namespace velqport {

// The device root for these environment values: deviceDir (VELQPORT_DEVICE_DIR) when set and
// not empty, else runtimeDir/velqport (XDG_RUNTIME_DIR) when set and not empty, else
// /tmp/velqport-<user>. Null stands for an unset variable.
std::string ChooseDeviceRoot(const char* deviceDir, const char* runtimeDir, uid_t user);

// The device root of this process, from its environment and user.
std::string DeviceRootOfProcess();

// The user whose devices this process sees.
uid_t DeviceUser();

// Whether a directory with this status belongs to user and is writable by neither group nor
// others.
bool IsPrivateDirectory(const struct stat& status, uid_t user);

// The device names among these directory entries, in the order of their indices: ascending
// byte order, names beginning with '.' left out.
std::vector<std::string> OrderDeviceNames(std::vector<std::string> entries);

// The device directory name under the open root parent opened, when it is private to user;
// invalid otherwise. A symbolic link is not opened, wherever it points.
FileDescriptor OpenDeviceDirectory(int parent, const std::string& name, uid_t user);

// The names of all entries of the open directory, "." and ".." left out.
std::vector<std::string> ListEntries(int directory);

// The device root at path opened, when it is private to user; otherwise invalid, with the
// reason in failure: no printer is attached when there is no root at all, and a root that is
// there but not to be trusted is refused, with its path and why.
FileDescriptor OpenDeviceRoot(const std::string& path, uid_t user, Failure& failure);

// An entry of a device root: its name and the inode that the listing gives for it, which
// tells a directory that was replaced under the same name.
struct RootEntry {
    std::string name;
    ino_t inode = 0;

    bool operator<(const RootEntry& other) const { return name < other.name; }
};

// The device entries of the open root in the order of their indices (as OrderDeviceNames),
// from one listing.
std::vector<RootEntry> ListDeviceEntries(int root);

}  // namespace velqport
