// The five entry points over the backends in use: the real USB printers, then the virtual
// devices under the device root.
#include "velqport/velqport.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "velqport/backend_order.h"
#include "velqport/device_selection.h"
#include "velqport/usb/usb_backend.h"
#include "velqport/virtual/virtual_backend.h"

namespace {

using velqport::Channel;
using velqport::DeviceSelection;

std::mutex selectionLock;
DeviceSelection selection;

DeviceSelection CurrentSelection() {
    const std::lock_guard<std::mutex> lock(selectionLock);
    return selection;
}

std::optional<velqport::DevicePlace> Locate(const DeviceSelection& current, std::uint32_t index) {
    // Read at every call, so that the choice follows the environment of the moment.
    const auto backends =
        velqport::BackendsInOrder(velqport::ChooseBackends(std::getenv("VELQPORT_BACKEND")),
                                  velqport::kUsbBackend, velqport::kVirtualBackend);
    return velqport::LocateDevice(backends, current, index);
}

HANDLE OpenChannel(Channel channel, std::uint32_t index) {
    const DeviceSelection current = CurrentSelection();
    const auto place = Locate(current, index);
    return place ? place->backend->openChannel(current, place->index, channel)
                 : INVALID_HANDLE_VALUE;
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
    return OpenChannel(Channel::Control, index);
}

HANDLE UsbOpenBulk(const char* pipeName, uint32_t index) {
    if (pipeName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (std::strcmp(pipeName, "PIPE00") == 0) {
        return OpenChannel(Channel::ToPrinter, index);
    }
    if (std::strcmp(pipeName, "PIPE01") == 0) {
        return OpenChannel(Channel::FromPrinter, index);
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
