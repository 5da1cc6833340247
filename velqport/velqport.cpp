// The five entry points over the virtual devices under the device root.
#include "velqport/velqport.h"

#include <cstring>
#include <mutex>

#include "velqport/device_catalog.h"
#include "velqport/device_selection.h"
#include "velqport/socket_handle.h"

namespace {

using velqport::Channel;
using velqport::DeviceSelection;

std::mutex selectionLock;
DeviceSelection selection;

DeviceSelection CurrentSelection() {
    const std::lock_guard<std::mutex> lock(selectionLock);
    return selection;
}

HANDLE OpenChannel(std::uint32_t index, Channel channel) {
    const velqport::UniqueFd device = velqport::OpenMatchingDevice(CurrentSelection(), index);
    if (!device.Valid()) {
        return INVALID_HANDLE_VALUE;
    }
    return velqport::ConnectChannel(device.Get(), channel);
}

}  // namespace

extern "C" {

uint32_t SetVenderID(uint16_t vendorId) {
    const std::lock_guard<std::mutex> lock(selectionLock);
    return selection.AcceptVendor(vendorId) ? 1 : 0;
}

uint32_t SetProductID(const uint16_t* productIds, uint32_t count) {
    const std::lock_guard<std::mutex> lock(selectionLock);
    selection.SetProducts(productIds, count);
    return 0;
}

HANDLE UsbOpenCont(uint32_t index, uint32_t) {
    return OpenChannel(index, Channel::Control);
}

HANDLE UsbOpenBulk(const char* pipeName, uint32_t index) {
    if (pipeName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (std::strcmp(pipeName, velqport::SocketName(Channel::ToPrinter)) == 0) {
        return OpenChannel(index, Channel::ToPrinter);
    }
    if (std::strcmp(pipeName, velqport::SocketName(Channel::FromPrinter)) == 0) {
        return OpenChannel(index, Channel::FromPrinter);
    }
    return INVALID_HANDLE_VALUE;
}

uint32_t UsbDeviceIoControl(HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t,
                            uint32_t* returned) {
    if (returned != nullptr) {
        *returned = 0;
    }
    return 0;
}
}
