/*
 * Stand-ins for the device library, for start-up tests. Built once complete and once without
 * each of the five entry points (MISSING_<name> defined). When LUT_CANARY_FILE is set, loading
 * the library appends a line to that file, so a test can tell whether it was loaded at all.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/system/handle.h"

#define EXPORT __attribute__((visibility("default")))

__attribute__((constructor)) static void NoteLoad(void) {
    const char* canary = getenv("LUT_CANARY_FILE");
    if (canary != NULL && canary[0] != '\0') {
        FILE* file = fopen(canary, "a");
        if (file != NULL) {
            fputs("loaded\n", file);
            fclose(file);
        }
    }
}

#ifndef MISSING_SetVenderID
EXPORT uint32_t SetVenderID(uint16_t vendorId) {
    return vendorId != 0;
}
#endif
#ifndef MISSING_SetProductID
EXPORT uint32_t SetProductID(const uint16_t* productIds, uint32_t count) {
    (void)productIds;
    return count;
}
#endif
#ifndef MISSING_UsbOpenCont
EXPORT HANDLE UsbOpenCont(uint32_t index, uint32_t reserved) {
    (void)index;
    (void)reserved;
    return INVALID_HANDLE_VALUE;
}
#endif
#ifndef MISSING_UsbOpenBulk
EXPORT HANDLE UsbOpenBulk(const char* pipeName, uint32_t index) {
    (void)pipeName;
    (void)index;
    return INVALID_HANDLE_VALUE;
}
#endif
#ifndef MISSING_UsbDeviceIoControl
EXPORT uint32_t UsbDeviceIoControl(HANDLE control, uint32_t code, const void* input,
                                   uint32_t inputSize, void* output, uint32_t outputSize,
                                   uint32_t* returned) {
    (void)control;
    (void)code;
    (void)input;
    (void)inputSize;
    (void)output;
    (void)outputSize;
    if (returned != NULL) {
        *returned = 0;
    }
    return 0;
}
#endif
