/*
 * Loads the device library at run time and fills the pointers of one global object that the other
 * USB code calls through. Bind looks up nine names but requires five; the four Velqport entries
 * may stay null, so callers test them before use.
 */
#include "usb/usb_library.h"

#include <cstring>
#include <utility>

namespace {

template <typename Function>
Function LookUp(HMODULE module, const char* name) {
    const FARPROC address = GetProcAddress(module, name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(address));
    // Copying the bytes avoids a cast between unrelated function pointer types, and the assertion
    // guards the equal size this needs. A name that is not found gives a null pointer.
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

}  // namespace

// Constructed before, and destroyed after, every object of ordinary priority, the
// application object included, so the library outlives everything that might call it.
UsbLibrary usbLibrary __attribute__((init_priority(200)));

UsbLibrary::~UsbLibrary() {
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
}

bool UsbLibrary::Bind(const char* libraryName) {
    module = LoadLibraryA(libraryName);
    // Returning here leaves the module null, which DescribeLibraryFailure reads as a failed load.
    if (module == nullptr) {
        return false;
    }
    setVenderID = LookUp<SetVenderIDFunction>(module, "SetVenderID");
    setProductID = LookUp<SetProductIDFunction>(module, "SetProductID");
    usbOpenCont = LookUp<UsbOpenContFunction>(module, "UsbOpenCont");
    usbOpenBulk = LookUp<UsbOpenBulkFunction>(module, "UsbOpenBulk");
    usbDeviceIoControl = LookUp<UsbDeviceIoControlFunction>(module, "UsbDeviceIoControl");
    velqportLastReason = LookUp<VelqportLastReasonFunction>(module, "VelqportLastReason");
    velqportDeviceId = LookUp<VelqportDeviceIdFunction>(module, "VelqportDeviceId");
    velqportSelectDevice = LookUp<VelqportSelectDeviceFunction>(module, "VelqportSelectDevice");
    velqportDeviceInUse = LookUp<VelqportDeviceInUseFunction>(module, "VelqportDeviceInUse");
    const std::pair<const char*, bool> entries[] = {
        {"SetVenderID", setVenderID != nullptr},
        {"SetProductID", setProductID != nullptr},
        {"UsbOpenCont", usbOpenCont != nullptr},
        {"UsbOpenBulk", usbOpenBulk != nullptr},
        {"UsbDeviceIoControl", usbDeviceIoControl != nullptr}};
    missingEntryPoint = nullptr;
    for (const auto& [name, present] : entries) {
        // The first gap in list order is kept: without UsbOpenCont and UsbDeviceIoControl,
        // UsbOpenCont is reported. The names are string literals, so the pointer outlives the
        // array.
        if (!present && missingEntryPoint == nullptr) {
            missingEntryPoint = name;
        }
    }
    return missingEntryPoint == nullptr;
}
