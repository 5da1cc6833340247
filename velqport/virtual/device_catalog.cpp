#include "velqport/virtual/device_catalog.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "velqport/device_identifier.h"
#include "velqport/virtual/device_root.h"
#include "velqport/virtual/id_file.h"
#include "velqport/virtual/socket_handle.h"

namespace velqport {

namespace {

// What one look into a device directory found.
struct Probe {
    ino_t inode = 0;
    // A trusted directory on which a printer listens, and its identifiers when its id file
    // gives them.
    bool attached = false;
    std::optional<DeviceId> id;
};

std::mutex probesLock;
std::map<std::string, Probe>& Probes() {
    static std::map<std::string, Probe> probes;
    return probes;
}

Probe Look(int root, const RootEntry& entry, uid_t user) {
    Probe probe;
    probe.inode = entry.inode;
    const UniqueFd device = OpenPrivateDirectory(root, entry.name, user);
    if (!device.Valid()) {
        return probe;
    }
    probe.id = ReadDeviceId(device.Get());
    // Only a device that could match is asked whether a printer listens on it.
    probe.attached = probe.id.has_value() && IsListening(device.Get());
    return probe;
}

// Whether the entry is an attached device that the selection matches, from what this series
// has seen of it, or from a fresh look when it has seen nothing of it yet.
bool IsMatchingDevice(int root, const RootEntry& entry, uid_t user,
                      const DeviceSelection& selection) {
    const std::lock_guard<std::mutex> lock(probesLock);
    auto& probes = Probes();
    auto found = probes.find(entry.name);
    if (found == probes.end() || found->second.inode != entry.inode) {
        found = probes.insert_or_assign(entry.name, Look(root, entry, user)).first;
    }
    const Probe& probe = found->second;
    return probe.attached && selection.Matches(*probe.id);
}

bool IsChosen(const DeviceSelection& selection, const std::string& name) {
    const auto& chosen = selection.Chosen();
    return !chosen || (chosen->kind == DeviceName::Kind::Virtual && chosen->directory == name);
}

// Visits the names of the attached devices that the selection matches, in index order, until
// visit returns false. False, with the reason in failure, when the root is not there or not
// to be trusted.
template <typename Visit>
bool VisitMatchingDevices(const DeviceSelection& selection, Failure& failure, Visit visit) {
    const uid_t user = DeviceUser();
    const UniqueFd root = OpenDeviceRoot(DeviceRootOfProcess(), user, failure);
    if (!root.Valid()) {
        return false;
    }
    for (const RootEntry& entry : ListDeviceEntries(root.Get())) {
        if (IsChosen(selection, entry.name) &&
            IsMatchingDevice(root.Get(), entry, user, selection) &&
            !visit(root.Get(), entry.name)) {
            break;
        }
    }
    return true;
}

// Why there is no device at index, when the root itself was fine.
Failure NoDeviceAt(const DeviceSelection& selection, std::uint32_t index) {
    if (const auto& chosen = selection.Chosen()) {
        const std::string identifier = chosen->kind == DeviceName::Kind::Virtual
                                           ? VirtualIdentifier(chosen->directory)
                                           : UsbIdentifier(chosen->position, chosen->serial);
        if (index == 0) {
            return Failed(VELQPORT_REASON_NOT_SELECTED,
                          "the chosen printer " + identifier + " is not attached");
        }
        return Failed(VELQPORT_REASON_NO_DEVICE,
                      "only the chosen printer " + identifier + " is counted");
    }
    if (index == 0) {
        return Failed(VELQPORT_REASON_NO_DEVICE,
                      "no printer of the model is attached under " + DeviceRootOfProcess());
    }
    return Failed(VELQPORT_REASON_NO_DEVICE,
                  "no printer of the model at index " + std::to_string(index));
}

}  // namespace

std::uint32_t CountMatchingDevices(const DeviceSelection& selection) {
    std::uint32_t count = 0;
    Failure ignored;
    VisitMatchingDevices(selection, ignored, [&count](int, const std::string&) {
        ++count;
        return true;
    });
    return count;
}

FoundDevice FindMatchingDevice(const DeviceSelection& selection, std::uint32_t index,
                               Failure& failure) {
    FoundDevice found;
    bool seen = false;
    const std::uint32_t wanted = index;
    if (!VisitMatchingDevices(selection, failure, [&](int root, const std::string& name) {
            if (index > 0) {
                --index;
                return true;
            }
            seen = true;
            // Opened and checked again: what is used is what was checked, now.
            found.directory = OpenPrivateDirectory(root, name, DeviceUser());
            found.name = name;
            return false;
        })) {
        return found;
    }
    if (!seen) {
        failure = NoDeviceAt(selection, wanted);
    } else if (!found.directory.Valid()) {
        failure = Failed(VELQPORT_REASON_UNPLUGGED,
                         VirtualIdentifier(found.name) + " went away while being opened");
    }
    return found;
}

std::string IdentifyMatchingDevice(const DeviceSelection& selection, std::uint32_t index) {
    std::string identifier;
    Failure ignored;
    VisitMatchingDevices(selection, ignored, [&](int, const std::string& name) {
        if (index > 0) {
            --index;
            return true;
        }
        identifier = VirtualIdentifier(name);
        return false;
    });
    return identifier;
}

void ForgetDevices() {
    const std::lock_guard<std::mutex> lock(probesLock);
    Probes().clear();
}

}  // namespace velqport
