#include "velqport/virtual/device_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system/file_descriptor.h"

namespace velqport {

namespace {

struct LockedDevice {
    // An open file description of the directory's own, which carries the lock.
    FileDescriptor directory;
    int holds = 0;
};

std::mutex heldLock;
std::map<std::pair<dev_t, ino_t>, LockedDevice>& HeldDevices() {
    static std::map<std::pair<dev_t, ino_t>, LockedDevice> devices;
    return devices;
}

bool LockExclusively(int directory) {
    for (;;) {
        if (flock(directory, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        // Only a call interrupted by a signal is tried again; a lock held elsewhere ends the loop
        // at once.
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

DeviceHold DeviceHold::Take(int deviceDirectory) {
    DeviceHold hold;
    struct stat status {};
    if (fstat(deviceDirectory, &status) != 0) {
        return hold;
    }
    const std::pair<dev_t, ino_t> id{status.st_dev, status.st_ino};
    const std::lock_guard<std::mutex> lock(heldLock);
    auto& devices = HeldDevices();
    auto found = devices.find(id);
    if (found == devices.end()) {
        // Reopening "." gives a separate open file description. A duplicate of the caller's
        // descriptor would share one description with it, and the lock with it.
        FileDescriptor own(openat(deviceDirectory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!own.Valid() || !LockExclusively(own.Get())) {
            return hold;
        }
        found = devices.emplace(id, LockedDevice{std::move(own), 0}).first;
    }
    ++found->second.holds;
    hold.key = Key{id.first, id.second, true};
    return hold;
}

void DeviceHold::Release() {
    if (!key.held) {
        return;
    }
    const std::lock_guard<std::mutex> lock(heldLock);
    auto& devices = HeldDevices();
    const auto found = devices.find({key.device, key.inode});
    // Closing the last descriptor of the description releases the lock.
    if (found != devices.end() && --found->second.holds == 0) {
        devices.erase(found);
    }
    key = {};
}

}  // namespace velqport
