// The process's one libusb context. It is made on first use and kept, so that libusb's own
// list of the bus (kept current by its hotplug monitor) serves every count and open instead
// of an initialisation and a fresh enumeration per call. It ends when the library is unloaded
// and no session of a device holds it any longer.
#pragma once

#include <libusb.h>

#include <memory>

namespace velqport {

using UsbContext = std::shared_ptr<libusb_context>;

// The context; null where libusb cannot start (no USB on the machine, no permission to
// enumerate), in which case a later call tries again.
UsbContext SharedUsbContext();

}  // namespace velqport
