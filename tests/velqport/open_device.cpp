// A second process that opens a printer through the device library: loads the library at
// the path given, selects the printer model and opens the named channel of device 0.
// Ends with 0 when the open succeeded, 1 when it failed, 2 when the library was unusable. A
// failed open prints the library's reason on standard output, "<kind> <text>", when the
// library gives one.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/system/handle.h"
#include "printer_ids.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return 2;
    }
    using SetVendor = std::uint32_t (*)(std::uint16_t);
    using SetProducts = std::uint32_t (*)(const std::uint16_t*, std::uint32_t);
    using OpenControl = HANDLE (*)(std::uint32_t, std::uint32_t);
    using OpenPipe = HANDLE (*)(const char*, std::uint32_t);
    const auto setVendor = reinterpret_cast<SetVendor>(dlsym(library, "SetVenderID"));
    const auto setProducts = reinterpret_cast<SetProducts>(dlsym(library, "SetProductID"));
    const auto openControl = reinterpret_cast<OpenControl>(dlsym(library, "UsbOpenCont"));
    const auto openPipe = reinterpret_cast<OpenPipe>(dlsym(library, "UsbOpenBulk"));
    if (setVendor == nullptr || setProducts == nullptr || openControl == nullptr ||
        openPipe == nullptr) {
        return 2;
    }
    const std::uint16_t product = LUT_PRINTER_PRODUCT_ID;
    setVendor(LUT_PRINTER_VENDOR_ID);
    setProducts(&product, 1);
    const HANDLE handle =
        std::strcmp(argv[2], "control") == 0 ? openControl(0, 0) : openPipe(argv[2], 0);
    if (handle == INVALID_HANDLE_VALUE) {
        using LastReason = std::uint32_t (*)(std::uint32_t*, char*, std::uint32_t);
        const auto lastReason = reinterpret_cast<LastReason>(dlsym(library, "VelqportLastReason"));
        if (lastReason != nullptr) {
            char text[512];
            std::uint32_t kind = 0;
            lastReason(&kind, text, sizeof(text));
            std::printf("%u %s\n", static_cast<unsigned>(kind), text);
        }
        return 1;
    }
    auto* opened = static_cast<PlatformHandle*>(handle);
    opened->ops->close(opened);
    return 0;
}
