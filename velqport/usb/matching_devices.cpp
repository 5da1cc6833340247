/*
 * Takes libusb's device list, keeps the entries whose vendor and product the selection matches,
 * and sorts them by position so that indices do not depend on libusb's own order. The list is held
 * as long as the object, since the kept pointers belong to it.
 */
#include "velqport/usb/matching_devices.h"

#include <algorithm>
#include <array>

namespace velqport {

namespace {

UsbPosition PositionOf(libusb_device* device) {
    // USB 3 allows a depth of seven ports.
    std::array<std::uint8_t, 7> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), ports.size());
    UsbPosition position;
    position.bus = libusb_get_bus_number(device);
    // A depth of 0 or an error code leaves the path empty, which sorts first on its bus.
    if (depth > 0) {
        position.ports.assign(ports.begin(), ports.begin() + depth);
    }
    return position;
}

}  // namespace

MatchingDevices::MatchingDevices(libusb_context* context, const DeviceSelection& selection) {
    const ssize_t count = libusb_get_device_list(context, &list);
    // On an error the count is negative, so the loop is skipped and no device is kept.
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS ||
            !selection.Matches(DeviceId{descriptor.idVendor, descriptor.idProduct})) {
            continue;
        }
        devices.push_back({PositionOf(list[i]), list[i]});
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Found& a, const Found& b) { return a.position < b.position; });
}

MatchingDevices::~MatchingDevices() {
    if (list != nullptr) {
        // The 1 also drops the list's reference to each device.
        libusb_free_device_list(list, 1);
    }
}

}  // namespace velqport
