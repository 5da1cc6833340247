#include "velqport/libusb/usb_context.h"

#include <mutex>

namespace velqport {

namespace {

struct ContextExit {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};

std::mutex contextLock;
UsbContext& ProcessContext() {
    static UsbContext context;
    return context;
}

}  // namespace

UsbContext SharedUsbContext() {
    const std::lock_guard<std::mutex> lock(contextLock);
    UsbContext& shared = ProcessContext();
    if (!shared) {
        libusb_context* context = nullptr;
        if (libusb_init(&context) != LIBUSB_SUCCESS) {
            return nullptr;
        }
        // Should the shared pointer's own allocation fail, it gives the context back itself.
        shared = UsbContext(context, ContextExit());
    }
    return shared;
}

}  // namespace velqport
