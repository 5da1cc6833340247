// The five entry points. (No devices yet: every open fails.)
#include "velqport/velqport.h"

extern "C" {

uint32_t SetVenderID(uint16_t) {
    return 1;
}

uint32_t SetProductID(const uint16_t*, uint32_t) {
    return 0;
}

HANDLE UsbOpenCont(uint32_t, uint32_t) {
    return INVALID_HANDLE_VALUE;
}

HANDLE UsbOpenBulk(const char*, uint32_t) {
    return INVALID_HANDLE_VALUE;
}

uint32_t UsbDeviceIoControl(HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t,
                            uint32_t* returned) {
    if (returned != nullptr) {
        *returned = 0;
    }
    return 0;
}
}
