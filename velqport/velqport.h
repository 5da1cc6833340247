/*
 * The printer maker's USB interface library: five entry points with C linkage. A
 * device index counts the attached devices that match the identifiers last set.
 * Openers report failure only with INVALID_HANDLE_VALUE; a handle is moved with
 * WriteFile/ReadFile and released with CloseHandle (platform/handle.h).
 */
#ifndef VELQPORT_VELQPORT_H
#define VELQPORT_VELQPORT_H

#include <stdint.h>

#include "platform/handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VELQPORT_API __attribute__((visibility("default")))

/* Non-zero when the vendor identifier is accepted; zero means refused. 0x0000 and 0xFFFF,
 * which name no vendor, are refused. No device matches until an identifier has been
 * accepted, nor after a refused one until another is accepted. */
VELQPORT_API uint32_t SetVenderID(uint16_t vendorId);
/* The product identifiers that match from now on, replacing the list before. The result
 * carries no meaning. */
VELQPORT_API uint32_t SetProductID(const uint16_t* productIds, uint32_t count);
/* The control channel of matching device index. */
VELQPORT_API HANDLE UsbOpenCont(uint32_t index, uint32_t reserved);
/* Pipe "PIPE00" (host to printer) or "PIPE01" (printer to host) of matching device index. */
VELQPORT_API HANDLE UsbOpenBulk(const char* pipeName, uint32_t index);
/* A control request on the control channel. This system sends none; it answers 0. */
VELQPORT_API uint32_t UsbDeviceIoControl(HANDLE control, uint32_t code, const void* input,
                                         uint32_t inputSize, void* output, uint32_t outputSize,
                                         uint32_t* returned);

#ifdef __cplusplus
}
#endif

#endif
