// Which backends are in use and how the entry points number their devices: the USB
// printers first, then the virtual devices, unless VELQPORT_BACKEND names one alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velqport/backend.h"

namespace velqport {

enum class BackendChoice { UsbThenVirtual, UsbOnly, VirtualOnly, None };

// The choice a value of VELQPORT_BACKEND makes: unset or empty, both; "usb" or "virtual",
// that one alone; anything else, none, so that a misspelt choice never reaches hardware that
// was meant to be left out. Null stands for an unset variable.
BackendChoice ChooseBackends(const char* value);

// The backends of the choice, in the order their devices are numbered.
std::vector<const Backend*> BackendsInOrder(BackendChoice choice, const Backend& usb,
                                            const Backend& virtualDevices);

struct DevicePlace {
    const Backend* backend = nullptr;
    // The device's index among that backend's matching devices.
    std::uint32_t index = 0;
};

// Where device index of the whole list is: the backend whose devices it falls among (an
// index past them all falls to the last backend, whose open then fails); nothing when no
// backend is in use.
std::optional<DevicePlace> LocateDevice(std::span<const Backend* const> backends,
                                        const DeviceSelection& selection, std::uint32_t index);

}  // namespace velqport
