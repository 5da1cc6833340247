// The backend of real USB printers, over libusb. Without libusb in the build it counts none.
#pragma once

#include "velqport/backend.h"

namespace velqport {

extern const Backend kUsbBackend;

}  // namespace velqport
