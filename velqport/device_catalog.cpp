/*
 * Finds the index-th matching device by walking the ordered entries of the device root afresh on
 * each call. Entries that fail to open, have no readable identifier or do not match use up no
 * index.
 */
#include "velqport/device_catalog.h"

#include <string>

#include "velqport/device_id.h"
#include "velqport/device_root.h"

namespace velqport {

UniqueFd OpenMatchingDevice(const DeviceSelection& selection, std::uint32_t index) {
    const uid_t user = DeviceUser();
    const UniqueFd root = OpenPrivateDirectory(DeviceRootOfProcess(), user);
    if (!root.Valid()) {
        return {};
    }
    for (const std::string& name : OrderDeviceNames(ListEntries(root.Get()))) {
        UniqueFd device = OpenPrivateDirectory(root.Get(), name, user);
        if (!device.Valid()) {
            continue;
        }
        const auto id = ReadDeviceId(device.Get());
        if (!id || !selection.Matches(*id)) {
            continue;
        }
        if (index == 0) {
            return device;
        }
        // For index 1, the first match brings it to 0 and the second is returned.
        --index;
    }
    return {};
}

}  // namespace velqport
