// Which devices match: the vendor identifier last accepted and the product identifiers last
// listed, and, once one device has been chosen by its identifier, that device alone. Until a
// vendor has been accepted nothing matches.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/text/printer_identifier.h"
#include "velqport/device_id.h"

namespace velqport {

class DeviceSelection {
  public:
    // Accepts any vendor identifier but 0x0000 and 0xFFFF, which name no vendor on the bus. A
    // refused identifier is still the one last given: no device matches until another is
    // accepted.
    bool AcceptVendor(std::uint16_t vendor);
    // The list replaces the one before; a null list is an empty one.
    void SetProducts(const std::uint16_t* products, std::uint32_t count);

    bool Matches(const DeviceId& id) const;

    // Only this device from now on, or, with no device, every device again (as an empty
    // name given to VelqportSelectDevice does).
    void Choose(std::optional<DeviceName> device) { chosen = std::move(device); }
    const std::optional<DeviceName>& Chosen() const { return chosen; }

    bool operator==(const DeviceSelection&) const = default;

  private:
    std::optional<std::uint16_t> vendor;
    std::bitset<65536> products;
    std::optional<DeviceName> chosen;
};

}  // namespace velqport
