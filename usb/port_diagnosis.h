// Why the device library could not reach a printer, as far as the library can say: its
// optional reason of the last failed open, and the one line the programs print for it.
#pragma once

#include <cstdint>
#include <string>

// The kinds of reason, numbered as the library numbers them.
enum class PortReason : std::uint32_t {
    None = 0,
    NoDevice,
    AccessDenied,
    InUse,
    KernelDriver,
    Unplugged,
    DeviceRoot,
    UnknownBackend,
    NotSelected,
    Other
};

struct PortDiagnosis {
    PortReason reason = PortReason::None;
    std::string text;
};

// What the device library says of the last failed open; None and "" when the library has
// no such addition.
PortDiagnosis LastPortDiagnosis();

// The one line the programs print for it: the library's text and what the user can do about
// it. Empty for None.
std::string DescribePortDiagnosis(const PortDiagnosis& diagnosis);
