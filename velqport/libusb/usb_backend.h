// The backend of real USB printers, over libusb. In a build with the USB backend turned off
// (LUT_USB_BACKEND=OFF) it counts none.
#pragma once

#include "velqport/backend.h"

namespace velqport {

extern const Backend kUsbBackend;

}  // namespace velqport
