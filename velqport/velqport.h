/*
 * The printer maker's USB interface library: five entry points with C linkage. A
 * device index counts the attached devices that match the identifiers last set.
 * Openers report failure only with INVALID_HANDLE_VALUE; a handle is moved with
 * WriteFile/ReadFile and released with CloseHandle (platform/system/handle.h).
 */
#ifndef VELQPORT_VELQPORT_H
#define VELQPORT_VELQPORT_H

#include <stdint.h>

#include "platform/system/handle.h"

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

/*
 * Optional additions, beside the five. A tool looks each up by name and works as before
 * without it, so a library that lacks them still binds. They share one convention: a text
 * goes into the caller's buffer, zero-terminated and cut to fit, and the result is the
 * length of the whole text, so that a caller can tell it was cut; a null buffer or a size of
 * 0 asks for the length alone. Texts are one line, in English, without advice: what to do
 * about them is the tool's to say.
 */

/* Why the last series of opens came up short: the kind of reason, as the tool tells it. */
enum VelqportReason {
    VELQPORT_REASON_NONE = 0,            /* nothing has failed since SetVenderID */
    VELQPORT_REASON_NO_DEVICE = 1,       /* no printer of the model at that index */
    VELQPORT_REASON_ACCESS_DENIED = 2,   /* attached, but its node may not be opened (named) */
    VELQPORT_REASON_IN_USE = 3,          /* held by another program or update */
    VELQPORT_REASON_KERNEL_DRIVER = 4,   /* a kernel driver holds it and could not be detached */
    VELQPORT_REASON_UNPLUGGED = 5,       /* it went away while being opened */
    VELQPORT_REASON_DEVICE_ROOT = 6,     /* the device root was refused (its path, and why) */
    VELQPORT_REASON_UNKNOWN_BACKEND = 7, /* VELQPORT_BACKEND names no backend (value, choices) */
    VELQPORT_REASON_NOT_SELECTED = 8,    /* the device named by VelqportSelectDevice is absent */
    VELQPORT_REASON_OTHER = 9            /* any other failure; the text says which */
};

/* The reason the last open in this process failed, kept per process and cleared by
 * SetVenderID, so that after a count or an open that came up short it says why. The result
 * is the length of the text; *reason (when not null) receives the kind. */
VELQPORT_API uint32_t VelqportLastReason(uint32_t* reason, char* text, uint32_t size);

/* The stable identifier of matching device index, for as long as it stays attached:
 * "usb:<bus>-<port path>" (for example "usb:1-4.2"), followed by ":<serial number>" where the
 * printer reports one, or "virtual:<device directory name>". An attached device that cannot
 * be opened still has one. 0 (and an empty text) when there is no device at that index. It is
 * valid UTF-8: in the name or serial number a backslash is written "\\" and a byte that is
 * not part of valid UTF-8 "\xHH", and VelqportSelectDevice reads both back (and "\xHH" for
 * any byte). */
VELQPORT_API uint32_t VelqportDeviceId(uint32_t index, char* text, uint32_t size);

/* Non-zero when matching device index is attached and held by another program or update (its
 * interface claimed, or the virtual device's lock taken by another process), which may be in
 * the middle of writing to it; 0 when it is free, held by this process, or not there. It opens
 * and closes the device as a count does, and leaves the reason of the last failed open as it
 * was. */
VELQPORT_API uint32_t VelqportDeviceInUse(uint32_t index);

/* From now on only the device with this identifier matches, as index 0, whatever else is
 * attached; an identifier without its ":<serial number>" names the same device. Null or ""
 * lifts the restriction. Non-zero when taken (a well-formed identifier, attached or not). */
VELQPORT_API uint32_t VelqportSelectDevice(const char* identifier);

#ifdef __cplusplus
}
#endif

#endif
