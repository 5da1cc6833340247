/*
 * Finds device directories whose sockets nobody listens on and deletes them. RemoveStaleDevices
 * walks the root and tests each name before IsStaleDevice opens the directory, so directories with
 * foreign names are left alone. Doubt counts as live: when an open, stat or socket call fails, the
 * directory stays.
 */
#include "emulator/stale_devices.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "velqport/virtual/device_root.h"
#include "velqport/virtual/socket_address.h"

namespace emulator {

namespace {

// The control socket first: a live device answers there, and a connection there costs the
// host nothing.
constexpr Channel kProbeOrder[] = {Channel::Control, Channel::ToPrinter, Channel::FromPrinter};

// all_of is true for an empty range, so the check for empty text is what turns down a bare
// "hlr7300-".
bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether nobody listens on the socket name in the directory: it is a socket, and a
// connection to it is refused.
bool NobodyListens(int directory, const char* name) {
    struct stat status {};
    // The entry itself is examined, not what it points to, so a symbolic link to a socket does not
    // pass as a socket.
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    sockaddr_un address;
    if (!velqport::AddressInDirectory(directory, name, address)) {
        return false;
    }
    // Non-blocking, so a listener with a full queue cannot hold up the probe: connect then fails
    // with an error other than ECONNREFUSED, and the socket counts as live.
    const FileDescriptor probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe.Valid()) {
        return false;
    }
    int result;
    do {
        result = connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    return result != 0 && errno == ECONNREFUSED;
}

// An empty directory passes here; it is the socket probes in IsStaleDevice that turn it down.
bool HoldsOnlyDeviceEntries(int directory) {
    for (const std::string& entry : velqport::ListEntries(directory)) {
        bool known = entry == kIdFileName;
        for (const Channel channel : kProbeOrder) {
            known |= entry == velqport::SocketName(channel);
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsEmulatorDeviceName(const std::string& name, const std::vector<std::string>& ownNames) {
    if (std::find(ownNames.begin(), ownNames.end(), name) != ownNames.end()) {
        return true;
    }
    const std::string prefix = "hlr7300-";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string rest = name.substr(prefix.size());
    // Split at the first dash: "4242-01" gives "4242" and "01" and passes. "4242-1" fails because
    // its index has one digit, and "4242-01-2" because "01-2" is not all digits.
    const auto dash = rest.find('-');
    if (dash == std::string::npos) {
        return AllDigits(rest);
    }
    const std::string index = rest.substr(dash + 1);
    return AllDigits(rest.substr(0, dash)) && index.size() >= 2 && AllDigits(index);
}

bool IsStaleDevice(int root, const std::string& name) {
    const FileDescriptor directory(
        openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!directory.Valid() || fstat(directory.Get(), &status) != 0 ||
        !velqport::IsPrivateDirectory(status, velqport::DeviceUser()) ||
        !HoldsOnlyDeviceEntries(directory.Get())) {
        return false;
    }
    // All three sockets must exist and refuse; a missing one also means the directory is not
    // stale.
    for (const Channel channel : kProbeOrder) {
        if (!NobodyListens(directory.Get(), velqport::SocketName(channel))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> RemoveStaleDevices(const DeviceRoot& root,
                                            const std::vector<std::string>& ownNames) {
    std::vector<std::string> removed;
    for (const std::string& name : velqport::OrderDeviceNames(velqport::ListEntries(root.Fd()))) {
        if (!IsEmulatorDeviceName(name, ownNames) || !IsStaleDevice(root.Fd(), name)) {
            continue;
        }
        const FileDescriptor directory(
            openat(root.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!directory.Valid()) {
            continue;
        }
        unlinkat(directory.Get(), kIdFileName, 0);
        for (const Channel channel : kProbeOrder) {
            unlinkat(directory.Get(), velqport::SocketName(channel), 0);
        }
        // A directory can be removed only once it is empty, so the results of the unlinks above
        // need no check: an entry left behind makes this call fail, and the name is not reported.
        if (unlinkat(root.Fd(), name.c_str(), AT_REMOVEDIR) == 0) {
            removed.push_back(name);
        }
    }
    return removed;
}

}  // namespace emulator
