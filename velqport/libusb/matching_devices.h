// The USB devices that the selection matches, in the order of their indices: by bus number,
// then by port path, an order that stays the same while nothing is plugged or unplugged.
// Every count, identifier and open goes through this list, and a device enters it on the
// vendor and product of its descriptor (which the bus gives without opening it) before
// anything opens it: a device of another product is never opened, not even for its serial
// number.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/printer_identifier.h"
#include "velqport/device_selection.h"

namespace velqport {

class MatchingDevices {
  public:
    MatchingDevices(libusb_context* context, const DeviceSelection& selection);
    ~MatchingDevices();
    MatchingDevices(const MatchingDevices&) = delete;
    MatchingDevices& operator=(const MatchingDevices&) = delete;

    std::size_t Count() const { return devices.size(); }
    // The device at index (below Count()); it stays valid while this list lives.
    libusb_device* At(std::size_t index) const { return devices[index].device; }
    // Its identifier, with the serial number when the device has one and it can be read.
    std::string IdentifierAt(std::size_t index) const;

  private:
    struct Found {
        UsbPosition position;
        libusb_device* device = nullptr;
        std::uint8_t serialIndex = 0;
    };

    libusb_device** list = nullptr;
    std::vector<Found> devices;
};

// Where the device sits on the bus.
UsbPosition PositionOf(libusb_device* device);

// The node of a device under /dev, as the kernel names it: /dev/bus/usb/BBB/DDD.
std::string NodeOf(libusb_device* device);

}  // namespace velqport
