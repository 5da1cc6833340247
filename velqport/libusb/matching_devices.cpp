#include "velqport/libusb/matching_devices.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velqport {

namespace {

// The longest string descriptor holds 126 characters.
constexpr int kSerialLength = 128;

// The serial number from the device's string descriptor; empty when it has none or it cannot
// be read (a device this user may not open among them).
std::string ReadSerial(libusb_device* device, std::uint8_t serialIndex) {
    if (serialIndex == 0) {
        return {};
    }
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device, &handle) != LIBUSB_SUCCESS) {
        return {};
    }
    std::array<unsigned char, kSerialLength> text{};
    const int length = libusb_get_string_descriptor_ascii(handle, serialIndex, text.data(),
                                                          static_cast<int>(text.size()));
    libusb_close(handle);
    if (length <= 0) {
        return {};
    }
    std::string serial(reinterpret_cast<const char*>(text.data()),
                       static_cast<std::size_t>(length));
    // The identifier is one line of text.
    std::replace_if(
        serial.begin(), serial.end(), [](char c) { return c < 0x20 || c == 0x7F; }, '?');
    return serial;
}

bool IsChosen(const DeviceSelection& selection, const UsbPosition& position, libusb_device* device,
              std::uint8_t serialIndex) {
    const auto& chosen = selection.Chosen();
    if (!chosen) {
        return true;
    }
    DeviceName found;
    found.kind = DeviceName::Kind::Usb;
    found.position = position;
    // The serial number is read only when the position alone cannot decide. Another printer in
    // the same port is not the one named; a serial number that cannot be read leaves the
    // position to decide, and the open to say why the device cannot be used.
    if (!NameTheSameDevice(*chosen, found) || chosen->serial.empty()) {
        return NameTheSameDevice(*chosen, found);
    }
    found.serial = ReadSerial(device, serialIndex);
    return NameTheSameDevice(*chosen, found);
}

}  // namespace

UsbPosition PositionOf(libusb_device* device) {
    std::array<std::uint8_t, kMaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), ports.size());
    UsbPosition position;
    position.bus = libusb_get_bus_number(device);
    if (depth > 0) {
        position.ports.assign(ports.begin(), ports.begin() + depth);
    }
    return position;
}

MatchingDevices::MatchingDevices(libusb_context* context, const DeviceSelection& selection) {
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS ||
            !selection.Matches(DeviceId{descriptor.idVendor, descriptor.idProduct})) {
            continue;
        }
        const UsbPosition position = PositionOf(list[i]);
        if (!IsChosen(selection, position, list[i], descriptor.iSerialNumber)) {
            continue;
        }
        devices.push_back({position, list[i], descriptor.iSerialNumber});
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Found& a, const Found& b) { return a.position < b.position; });
}

MatchingDevices::~MatchingDevices() {
    if (list != nullptr) {
        libusb_free_device_list(list, 1);
    }
}

std::string MatchingDevices::IdentifierAt(std::size_t index) const {
    const Found& found = devices[index];
    return UsbIdentifier(found.position, ReadSerial(found.device, found.serialIndex));
}

std::string NodeOf(libusb_device* device) {
    char node[32];
    std::snprintf(node, sizeof(node), "/dev/bus/usb/%03u/%03u",
                  static_cast<unsigned>(libusb_get_bus_number(device)),
                  static_cast<unsigned>(libusb_get_device_address(device)));
    return node;
}

}  // namespace velqport
