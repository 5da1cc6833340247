// The USB backend of a build without libusb: no USB printer is ever attached.
#include "velqport/usb/usb_backend.h"

namespace velqport {

namespace {

std::uint32_t CountNone(const DeviceSelection&) {
    return 0;
}

HANDLE OpenNoControl(const DeviceSelection&, std::uint32_t) {
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenNoPipe(const DeviceSelection&, Channel, std::uint32_t) {
    return INVALID_HANDLE_VALUE;
}

}  // namespace

const Backend kUsbBackend = {CountNone, OpenNoControl, OpenNoPipe};

}  // namespace velqport
