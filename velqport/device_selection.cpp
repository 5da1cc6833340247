#include "velqport/device_selection.h"

namespace velqport {

bool DeviceSelection::AcceptVendor(std::uint16_t candidate) {
    if (candidate == 0x0000 || candidate == 0xFFFF) {
        // The identifier last given is the one in effect, and a refused one matches nothing.
        vendor.reset();
        return false;
    }
    vendor = candidate;
    return true;
}

void DeviceSelection::SetProducts(const std::uint16_t* list, std::uint32_t count) {
    products.reset();
    if (list == nullptr) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        products.set(list[i]);
    }
}

bool DeviceSelection::Matches(const DeviceId& id) const {
    return vendor.has_value() && *vendor == id.vendor && products.test(id.product);
}

}  // namespace velqport
