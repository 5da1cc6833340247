// The USB backend of a build with the USB backend turned off: no USB printer is ever attached.
#include <string>

#include "velqport/libusb/usb_backend.h"

namespace velqport {

namespace {

std::uint32_t CountNone(const DeviceSelection&) {
    return 0;
}

HANDLE OpenNoChannel(const DeviceSelection&, std::uint32_t, Channel, Failure& failure) {
    failure = Failed(VELQPORT_REASON_NO_DEVICE, "this build reaches no USB printer");
    return INVALID_HANDLE_VALUE;
}

std::string IdentifyNone(const DeviceSelection&, std::uint32_t) {
    return {};
}

void ForgetNothing() {}

}  // namespace

const Backend kUsbBackend = {CountNone, OpenNoChannel, IdentifyNone, ForgetNothing};

}  // namespace velqport
