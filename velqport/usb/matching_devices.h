// The USB devices that the selection matches, in the order of their indices: by bus number,
// then by port path, an order that stays the same while nothing is plugged or unplugged.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <vector>

#include "velqport/device_selection.h"

namespace velqport {

// Where a device sits: its bus and the ports from the root hub down.
struct UsbPosition {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;

    auto operator<=>(const UsbPosition&) const = default;
};

class MatchingDevices {
  public:
    MatchingDevices(libusb_context* context, const DeviceSelection& selection);
    ~MatchingDevices();
    MatchingDevices(const MatchingDevices&) = delete;
    MatchingDevices& operator=(const MatchingDevices&) = delete;

    std::size_t Count() const { return devices.size(); }
    // The device at index (below Count()); it stays valid while this list lives.
    libusb_device* At(std::size_t index) const { return devices[index].device; }

  private:
    struct Found {
        UsbPosition position;
        libusb_device* device = nullptr;
    };

    libusb_device** list = nullptr;
    std::vector<Found> devices;
};

}  // namespace velqport
