// The stable names of attached devices: "usb:<bus>-<port path>[:<serial number>]" for a USB
// printer (for example "usb:1-4.2:A1234") and "virtual:<device directory name>" for a
// virtual device. An identifier is valid UTF-8 however its device is named, and names that
// differ give identifiers that differ: in a directory name or a serial number a backslash is
// written "\\" and a byte that is not part of valid UTF-8 "\xHH" (lower-case hexadecimal).
// Reading takes "\xHH" for any byte, so that a name shown with every byte outside printable
// ASCII escaped names the same device.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqport {

// USB 3 allows a depth of seven ports below the root hub.
inline constexpr std::size_t kMaxPortDepth = 7;

// Where a USB device sits: its bus and the ports from the root hub down.
struct UsbPosition {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;

    auto operator<=>(const UsbPosition&) const = default;
};

struct DeviceName {
    enum class Kind { Usb, Virtual };
    Kind kind = Kind::Virtual;
    // A virtual device: the name of its directory under the device root.
    std::string directory;
    // A USB printer: where it sits and, when the name gives one, its serial number.
    UsbPosition position;
    std::string serial;

    bool operator==(const DeviceName&) const = default;
};

// The device an identifier names; nothing when it is not well formed. A USB port path has one
// to seven ports of 1 to 255 on a bus of 1 to 255; a virtual name is one that the device root
// could hold as a device (not empty, no '/', not beginning with '.').
std::optional<DeviceName> ParseIdentifier(std::string_view text);

std::string UsbIdentifier(const UsbPosition& position, std::string_view serial);
std::string VirtualIdentifier(std::string_view directory);
// The identifier of a parsed name, of either kind.
std::string Identifier(const DeviceName& name);

// Whether a device directory of this name can be a device at all.
bool IsDeviceName(std::string_view directory);

// The bytes of a name as identifier text, and back; nothing when the text holds a backslash
// that begins neither "\\" nor "\xHH".
std::string EscapeName(std::string_view bytes);
std::optional<std::string> UnescapeName(std::string_view text);

}  // namespace velqport
