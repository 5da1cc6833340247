// The identifiers a device announces on the bus: vendor and product.
#pragma once

#include <cstdint>

namespace velqport {

struct DeviceId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    bool operator==(const DeviceId&) const = default;
};

}  // namespace velqport
