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

HANDLE OpenControl(const DeviceSelection& selection, std::uint32_t index) {
    return OpenChannel(selection, index, Channel::Control);
}

HANDLE OpenPipe(const DeviceSelection& selection, Channel pipe, std::uint32_t index) {
    return OpenChannel(selection, index, pipe);
}

}  // namespace

const Backend kVirtualBackend = {CountMatchingDevices, OpenControl, OpenPipe};

}  // namespace velqport
