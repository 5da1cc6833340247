/*
 * Turns the text of a setting into an ordered list of backends, then maps an index over all their
 * devices to one backend and an index within it. The order of the list fixes the numbering, so
 * swapping its elements would renumber the devices.
 */
#include "velqport/backend_order.h"

#include <string_view>

namespace velqport {

BackendChoice ChooseBackends(const char* value) {
    if (value == nullptr || value[0] == '\0') {
        return BackendChoice::UsbThenVirtual;
    }
    const std::string_view name = value;
    if (name == "usb") {
        return BackendChoice::UsbOnly;
    }
    if (name == "virtual") {
        return BackendChoice::VirtualOnly;
    }
    return BackendChoice::None;
}

std::vector<const Backend*> BackendsInOrder(BackendChoice choice, const Backend& usb,
                                            const Backend& virtualDevices) {
    switch (choice) {
        case BackendChoice::UsbThenVirtual:
            return {&usb, &virtualDevices};
        case BackendChoice::UsbOnly:
            return {&usb};
        case BackendChoice::VirtualOnly:
            return {&virtualDevices};
        case BackendChoice::None:
            break;
    }
    return {};
}

std::optional<DevicePlace> LocateDevice(std::span<const Backend* const> backends,
                                        const DeviceSelection& selection, std::uint32_t index) {
    // With an empty list the body never runs, so back() is not evaluated on an empty span.
    for (const Backend* backend : backends) {
        // The last backend need not count: an index past its devices fails its open.
        if (backend == backends.back()) {
            return DevicePlace{backend, index};
        }
        const std::uint32_t count = backend->countDevices(selection);
        if (index < count) {
            return DevicePlace{backend, index};
        }
        // Skips this backend's devices: with 2 here, overall index 3 becomes index 1 of the next
        // backend.
        index -= count;
    }
    return std::nullopt;
}

}  // namespace velqport
