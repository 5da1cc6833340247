#include "velqport/virtual/virtual_backend.h"

#include "platform/text/printer_identifier.h"
#include "velqport/transfer_limit.h"
#include "velqport/virtual/device_catalog.h"
#include "velqport/virtual/device_hold.h"
#include "velqport/virtual/device_root.h"
#include "velqport/virtual/socket_handle.h"

namespace velqport {

namespace {

HANDLE OpenChannel(const DeviceSelection& selection, std::uint32_t index, Channel channel,
                   Failure& failure) {
    // The whole open, finding the device included, is bounded by one deadline.
    const auto deadline = Clock::now() + kTransferLimit;
    const FoundDevice device = FindMatchingDevice(selection, index, failure);
    if (!device.directory.Valid()) {
        return INVALID_HANDLE_VALUE;
    }
    // Only failure messages use this label; the connection itself does not go through the path.
    const DeviceLabel label{VirtualIdentifier(device.name),
                            DeviceRootOfProcess() + "/" + device.name};
    // A hold that could not be taken is still passed on: ConnectChannel reports it before making a
    // socket.
    return ConnectChannel(device.directory.Get(), label, channel,
                          DeviceHold::Take(device.directory.Get()), deadline, failure);
}

}  // namespace

const Backend kVirtualBackend = {CountMatchingDevices, OpenChannel, IdentifyMatchingDevice,
                                 ForgetDevices};

}  // namespace velqport
