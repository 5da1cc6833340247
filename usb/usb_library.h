// The process-wide binding of the printer maker's USB interface library: the module and
// the addresses of its five entry points, and of the optional additions where the library has
// them, filled once at start-up and released at exit. Tests fill the addresses with a
// scripted library of their own.
#pragma once

#include <cstdint>

#include "platform/system/handle.h"
#include "platform/system/library.h"

// The device library the programs bind, by its bare name, and what they say when it cannot be
// bound.
inline constexpr const char* kUsbLibraryName = "Velqport.dll";
inline constexpr const char* kLibraryNotFoundText = "Velqport.dll Not Found.";

using SetVenderIDFunction = std::uint32_t (*)(std::uint16_t vendorId);
using SetProductIDFunction = std::uint32_t (*)(const std::uint16_t* productIds,
                                               std::uint32_t count);
using UsbOpenContFunction = HANDLE (*)(std::uint32_t index, std::uint32_t reserved);
using UsbOpenBulkFunction = HANDLE (*)(const char* pipeName, std::uint32_t index);
using UsbDeviceIoControlFunction = std::uint32_t (*)(HANDLE control, std::uint32_t code,
                                                     const void* input, std::uint32_t inputSize,
                                                     void* output, std::uint32_t outputSize,
                                                     std::uint32_t* returned);
// The optional additions (see the library's header for their convention).
using VelqportLastReasonFunction = std::uint32_t (*)(std::uint32_t* reason, char* text,
                                                     std::uint32_t size);
using VelqportDeviceIdFunction = std::uint32_t (*)(std::uint32_t index, char* text,
                                                   std::uint32_t size);
using VelqportSelectDeviceFunction = std::uint32_t (*)(const char* identifier);
using VelqportDeviceInUseFunction = std::uint32_t (*)(std::uint32_t index);

class UsbLibrary {
  public:
    constexpr UsbLibrary() = default;
    virtual ~UsbLibrary();
    UsbLibrary(const UsbLibrary&) = delete;
    UsbLibrary& operator=(const UsbLibrary&) = delete;

    // Loads the library by its bare name and looks up all five entry points before
    // testing any, then the optional additions. True when it loaded and all five are present,
    // whether or not it has the additions (each stays null when absent); a library that
    // loaded stays loaded and recorded either way, until the destructor releases it.
    bool Bind(const char* libraryName);

    HMODULE module = nullptr;
    SetVenderIDFunction setVenderID = nullptr;
    SetProductIDFunction setProductID = nullptr;
    UsbOpenContFunction usbOpenCont = nullptr;
    UsbOpenBulkFunction usbOpenBulk = nullptr;
    UsbDeviceIoControlFunction usbDeviceIoControl = nullptr;
    // Optional: null when the library lacks them.
    VelqportLastReasonFunction velqportLastReason = nullptr;
    VelqportDeviceIdFunction velqportDeviceId = nullptr;
    VelqportSelectDeviceFunction velqportSelectDevice = nullptr;
    VelqportDeviceInUseFunction velqportDeviceInUse = nullptr;
    // The first of the five that the library lacks, null when none (or nothing loaded).
    const char* missingEntryPoint = nullptr;
};

// The one binding of the process.
extern UsbLibrary usbLibrary;
