/*
 * Puts a device directory on disk step by step and records each step, so that one destructor can
 * undo a finished device as well as a half-built one. DeviceRoot::Open yields the root first;
 * Attach then fills a hidden directory beneath it and renames that to the device's name.
 * currentName, socketMade and idMade tell what exists so far, and the destructor goes by them when
 * it cleans up.
 */
#include "emulator/attached_device.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "velqport/virtual/device_root.h"
#include "velqport/virtual/socket_address.h"

namespace emulator {

namespace {

constexpr int kBacklog = 16;

std::string Reason() {
    return std::strerror(errno);
}

// Fails when the target exists; a plain rename would silently replace an empty directory there.
bool RenameWithoutReplacing(int root, const std::string& from, const std::string& to) {
    return renameat2(root, from.c_str(), root, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

DeviceRoot::DeviceRoot(std::string path, FileDescriptor directory, bool created)
    : path(std::move(path)), directory(std::move(directory)), created(created) {}

std::unique_ptr<DeviceRoot> DeviceRoot::Open(const std::string& path, std::string& error) {
    bool created = false;
    if (mkdir(path.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        error = "cannot create the device root " + path + ": " + Reason();
        return nullptr;
    }
    FileDescriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!directory.Valid() || fstat(directory.Get(), &status) != 0) {
        error = "cannot open the device root " + path + ": " + Reason();
        return nullptr;
    }
    // Judged by the opened descriptor rather than the path, so the directory that passes is the
    // very one kept.
    if (!velqport::IsPrivateDirectory(status, velqport::DeviceUser())) {
        if (created) {
            rmdir(path.c_str());
        }
        error = "the device root " + path +
                " belongs to another user or is writable by group or others; the device library "
                "would not look there";
        return nullptr;
    }
    return std::unique_ptr<DeviceRoot>(new DeviceRoot(path, std::move(directory), created));
}

DeviceRoot::~DeviceRoot() {
    if (created) {
        // Fails, as it should, when something else still lives there.
        rmdir(path.c_str());
    }
}

// Keeps a reference to the root, which must outlive the device: the destructor still works through
// its descriptor.
AttachedDevice::AttachedDevice(const DeviceRoot& root, std::string name)
    : root(root), name(std::move(name)) {}

std::unique_ptr<AttachedDevice> AttachedDevice::Attach(const DeviceRoot& root,
                                                       const std::string& name,
                                                       std::uint16_t vendor, std::uint16_t product,
                                                       std::string& error) {
    std::unique_ptr<AttachedDevice> device(new AttachedDevice(root, name));
    // On failure the device is destroyed on return, and its destructor removes what Build had made
    // by then.
    if (!device->Build(vendor, product, error)) {
        return nullptr;
    }
    return device;
}

bool AttachedDevice::Build(std::uint16_t vendor, std::uint16_t product, std::string& error) {
    const std::string building = "." + name + ".attaching";
    if (mkdirat(root.Fd(), building.c_str(), 0700) != 0) {
        error = "cannot create " + root.Path() + "/" + building + ": " + Reason();
        return false;
    }
    // Set only once mkdirat has succeeded: if the hidden name was already taken, currentName stays
    // empty and the destructor leaves that directory alone.
    currentName = building;
    directory.Reset(
        openat(root.Fd(), building.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.Valid()) {
        error = "cannot open " + root.Path() + "/" + building + ": " + Reason();
        return false;
    }
    for (const Channel channel : kChannels) {
        const char* socketName = velqport::SocketName(channel);
        sockaddr_un address;
        FileDescriptor listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listener.Valid() ||
            !velqport::AddressInDirectory(directory.Get(), socketName, address) ||
            bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
                0) {
            error = std::string("cannot create the socket ") + socketName + ": " + Reason();
            return false;
        }
        // bind has made the socket file, so it is noted before listen can fail; otherwise the file
        // would stay behind and keep the directory from being removed.
        socketMade[IndexOf(channel)] = true;
        if (listen(listener.Get(), kBacklog) != 0) {
            error = std::string("cannot listen on ") + socketName + ": " + Reason();
            return false;
        }
        listeners[IndexOf(channel)] = std::move(listener);
    }
    const FileDescriptor id(openat(directory.Get(), kIdFileName,
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!id.Valid()) {
        error = "cannot create the id file: " + Reason();
        return false;
    }
    idMade = true;
    char line[16];
    // At most ten characters and the terminator, which fit: vendor 0x12 and product 0xab give
    // "0012:00ab" and a newline.
    const int length = std::snprintf(line, sizeof(line), "%04x:%04x\n", vendor, product);
    if (write(id.Get(), line, static_cast<std::size_t>(length)) != length) {
        error = "cannot write the id file: " + Reason();
        return false;
    }
    if (!RenameWithoutReplacing(root.Fd(), building, name)) {
        error = "cannot attach " + root.Path() + "/" + name + ": " + Reason();
        return false;
    }
    currentName = name;
    return true;
}

AttachedDevice::~AttachedDevice() {
    // Out of sight first, so that nobody opens a device that is going away.
    const std::string leaving = "." + name + ".detaching";
    // Skipped when Build never got as far as the final name or StillInPlace found it lost. If the
    // rename fails, the clean-up goes on under the present name.
    if (currentName == name && RenameWithoutReplacing(root.Fd(), name, leaving)) {
        currentName = leaving;
    }
    for (auto& listener : listeners) {
        listener.Reset();
    }
    if (directory.Valid()) {
        for (const Channel channel : kChannels) {
            if (socketMade[IndexOf(channel)]) {
                unlinkat(directory.Get(), velqport::SocketName(channel), 0);
            }
        }
        if (idMade) {
            unlinkat(directory.Get(), kIdFileName, 0);
        }
    }
    if (!currentName.empty()) {
        // Removes only an empty directory, hence after the unlinking above.
        unlinkat(root.Fd(), currentName.c_str(), AT_REMOVEDIR);
    }
}

bool AttachedDevice::StillInPlace() {
    if (currentName != name) {
        return false;
    }
    struct stat own {};
    struct stat named {};
    // Device and inode numbers together identify a directory, and the open descriptor keeps the
    // inode from being reused, so a new directory under the same name does not pass. A symbolic
    // link there is compared as itself, not as its target.
    if (fstat(directory.Get(), &own) == 0 &&
        fstatat(root.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
        return true;
    }
    // With no current name the destructor neither renames nor removes a directory, and later calls
    // return false at once.
    currentName.clear();
    return false;
}

std::string AttachedDevice::Path() const {
    return root.Path() + "/" + name;
}

}  // namespace emulator
