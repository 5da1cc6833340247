// The identifiers that a device directory's id file announces: one line "vvvv:pppp", vendor
// and product in four lower-case hexadecimal digits each, then a line feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velqport {

struct DeviceId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    bool operator==(const DeviceId&) const = default;
};

// The identifiers in the whole content of an id file; nothing when it is not exactly one
// well-formed line.
std::optional<DeviceId> ParseDeviceId(std::string_view content);

// The identifiers of the device whose directory is open as deviceDirectory; nothing when its
// id file is missing, not a regular file, or malformed.
std::optional<DeviceId> ReadDeviceId(int deviceDirectory);

}  // namespace velqport
