// Owners of libusb's context and device list, each released when it goes.
#pragma once

#include <libusb.h>

#include <memory>

namespace velqport {

struct ContextExit {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
using UsbContext = std::unique_ptr<libusb_context, ContextExit>;

// A context of its own, which enumerates the bus afresh; null where libusb cannot start (no
// USB on the machine, no permission to enumerate).
inline UsbContext OpenUsbContext() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return UsbContext(context);
}

}  // namespace velqport
