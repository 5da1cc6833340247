#include "velqport/virtual/device_catalog.h"

#include <string>

#include "velqport/virtual/device_root.h"
#include "velqport/virtual/id_file.h"
#include "velqport/virtual/socket_handle.h"

namespace velqport {

namespace {

// Visits the attached devices that the selection matches, in index order, until visit
// returns false.
template <typename Visit>
void VisitMatchingDevices(const DeviceSelection& selection, Visit visit) {
    const uid_t user = DeviceUser();
    const UniqueFd root = OpenPrivateDirectory(DeviceRootOfProcess(), user);
    if (!root.Valid()) {
        return;
    }
    for (const std::string& name : OrderDeviceNames(ListEntries(root.Get()))) {
        UniqueFd device = OpenPrivateDirectory(root.Get(), name, user);
        if (!device.Valid()) {
            continue;
        }
        const auto id = ReadDeviceId(device.Get());
        if (!id || !selection.Matches(*id) || !IsListening(device.Get())) {
            continue;
        }
        if (!visit(device)) {
            return;
        }
    }
}

}  // namespace

std::uint32_t CountMatchingDevices(const DeviceSelection& selection) {
    std::uint32_t count = 0;
    VisitMatchingDevices(selection, [&count](UniqueFd&) {
        ++count;
        return true;
    });
    return count;
}

UniqueFd OpenMatchingDevice(const DeviceSelection& selection, std::uint32_t index) {
    UniqueFd found;
    VisitMatchingDevices(selection, [&](UniqueFd& device) {
        if (index > 0) {
            --index;
            return true;
        }
        found = std::move(device);
        return false;
    });
    return found;
}

}  // namespace velqport
