#include "velqport/virtual/virtual_backend.h"

#include "velqport/virtual/device_catalog.h"
#include "velqport/virtual/device_hold.h"
#include "velqport/virtual/socket_handle.h"

namespace velqport {

namespace {

HANDLE OpenChannel(const DeviceSelection& selection, std::uint32_t index, Channel channel) {
    // The whole open, finding the device included, is bounded by one deadline.
    const auto deadline = Clock::now() + kTransferLimit;
    const UniqueFd device = OpenMatchingDevice(selection, index);
    if (!device.Valid()) {
        return INVALID_HANDLE_VALUE;
    }
    return ConnectChannel(device.Get(), channel, DeviceHold::Take(device.Get()), deadline);
}

}  // namespace

const Backend kVirtualBackend = {CountMatchingDevices, OpenChannel};

}  // namespace velqport
