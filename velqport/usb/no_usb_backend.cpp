// The USB backend of a build without libusb: no USB printer is ever attached.
#include "velqport/usb/usb_backend.h"

namespace velqport {

namespace {

std::uint32_t CountNone(const DeviceSelection&) {
    return 0;
}

HANDLE OpenNoChannel(const DeviceSelection&, std::uint32_t, Channel) {
    return INVALID_HANDLE_VALUE;
}

}  // namespace

const Backend kUsbBackend = {CountNone, OpenNoChannel};

}  // namespace velqport
