/*
 * A handle is a pointer to a small object that carries its own transfer and close
 * operations. The device library creates them (over a virtual device's socket or a USB
 * printer's bulk endpoints) and the tool moves bytes through them without knowing which.
 * This header is C so that the device library can share it.
 */
#ifndef PLATFORM_HANDLE_H
#define PLATFORM_HANDLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

typedef struct PlatformHandle PlatformHandle;

typedef struct PlatformHandleOps {
    /* Move at most count bytes in one transfer. Return non-zero on success and store
     * the number of bytes that moved in *transferred; return zero on failure. */
    int (*write)(PlatformHandle* self, const void* buffer, uint32_t count, uint32_t* transferred);
    int (*read)(PlatformHandle* self, void* buffer, uint32_t count, uint32_t* transferred);
    /* Release whatever the handle holds, the object itself included. */
    void (*close)(PlatformHandle* self);
} PlatformHandleOps;

struct PlatformHandle {
    const PlatformHandleOps* ops;
};

#ifdef __cplusplus
}
#endif

#endif
