// The identifiers of attached printers, one grammar for the device library that gives and reads
// them and for the console that takes them on its command line and tells printers apart by them.
// Header only: the device library stands on no library of the platform.
//
// The stable names of attached devices: "usb:<bus>-<port path>[:<serial number>]" for a USB
// printer (for example "usb:1-4.2:A1234") and "virtual:<device directory name>" for a
// virtual device. An identifier is valid UTF-8 however its device is named, and names that
// differ give identifiers that differ: in a directory name or a serial number a backslash is
// written "\\" and a byte that is not part of valid UTF-8 "\xHH" (lower-case hexadecimal).
// Reading takes "\xHH" for any byte, so that a name shown with every byte outside printable
// ASCII escaped names the same device.
#pragma once

#include <charconv>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf8.h"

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
inline std::optional<DeviceName> ParseIdentifier(std::string_view text);

inline std::string UsbIdentifier(const UsbPosition& position, std::string_view serial);
inline std::string VirtualIdentifier(std::string_view directory);
// The identifier of a parsed name, of either kind.
inline std::string Identifier(const DeviceName& name);

// Whether a device directory of this name can be a device at all.
inline bool IsDeviceName(std::string_view directory);

// The bytes of a name as identifier text, and back; nothing when the text holds a backslash
// that begins neither "\\" nor "\xHH".
inline std::string EscapeName(std::string_view bytes);
inline std::optional<std::string> UnescapeName(std::string_view text);

// Whether two names name one device: the same virtual device directory, or the same USB
// position where at most one of the two gives a serial number, or both give the same one. A
// name without its serial number (or a printer whose serial number cannot be read) is the
// printer at its position; two serial numbers on one port are two printers.
inline bool NameTheSameDevice(const DeviceName& first, const DeviceName& second) {
    if (first.kind != second.kind) {
        return false;
    }
    if (first.kind == DeviceName::Kind::Virtual) {
        return first.directory == second.directory;
    }
    return first.position == second.position &&
           (first.serial.empty() || second.serial.empty() || first.serial == second.serial);
}

namespace identifier_detail {

inline constexpr std::string_view kUsbPrefix = "usb:";
inline constexpr std::string_view kVirtualPrefix = "virtual:";
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::string_view kHexDigits = "0123456789abcdef";

inline std::optional<unsigned> HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned>(digit - 'A' + 10);
    }
    return std::nullopt;
}

// A decimal number of 1 to 255 without leading zeros, taken from the front of text.
inline std::optional<std::uint8_t> TakeNumber(std::string_view& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::size_t length = static_cast<std::size_t>(end - text.data());
    if (error != std::errc() || length == 0 || text.front() == '0' || value > 255) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return static_cast<std::uint8_t>(value);
}

inline std::optional<DeviceName> ParseUsb(std::string_view text) {
    DeviceName name;
    name.kind = DeviceName::Kind::Usb;
    const auto bus = TakeNumber(text);
    if (!bus || text.empty() || text.front() != '-') {
        return std::nullopt;
    }
    name.position.bus = *bus;
    text.remove_prefix(1);
    for (;;) {
        const auto port = TakeNumber(text);
        if (!port || name.position.ports.size() == kMaxPortDepth) {
            return std::nullopt;
        }
        name.position.ports.push_back(*port);
        if (text.empty() || text.front() != '.') {
            break;
        }
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return name;
    }
    if (text.front() != ':' || text.size() == 1) {
        return std::nullopt;
    }
    auto serial = UnescapeName(text.substr(1));
    if (!serial) {
        return std::nullopt;
    }
    name.serial = std::move(*serial);
    return name;
}

}  // namespace identifier_detail

inline bool IsDeviceName(std::string_view directory) {
    return !directory.empty() && directory.size() <= identifier_detail::kMaxNameLength &&
           directory.front() != '.' && directory.find('/') == std::string_view::npos &&
           directory.find('\0') == std::string_view::npos;
}

inline std::optional<DeviceName> ParseIdentifier(std::string_view text) {
    if (text.starts_with(identifier_detail::kUsbPrefix)) {
        return identifier_detail::ParseUsb(text.substr(identifier_detail::kUsbPrefix.size()));
    }
    if (text.starts_with(identifier_detail::kVirtualPrefix)) {
        auto directory = UnescapeName(text.substr(identifier_detail::kVirtualPrefix.size()));
        if (!directory || !IsDeviceName(*directory)) {
            return std::nullopt;
        }
        DeviceName name;
        name.kind = DeviceName::Kind::Virtual;
        name.directory = std::move(*directory);
        return name;
    }
    return std::nullopt;
}

inline std::string UsbIdentifier(const UsbPosition& position, std::string_view serial) {
    std::string text(identifier_detail::kUsbPrefix);
    text += std::to_string(position.bus);
    char separator = '-';
    for (const std::uint8_t port : position.ports) {
        text += separator;
        text += std::to_string(port);
        separator = '.';
    }
    if (!serial.empty()) {
        text += ':';
        text += EscapeName(serial);
    }
    return text;
}

inline std::string VirtualIdentifier(std::string_view directory) {
    return std::string(identifier_detail::kVirtualPrefix) + EscapeName(directory);
}

inline std::string EscapeName(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t valid = Utf8SequenceLength(bytes);
        if (bytes.front() == '\\') {
            text += "\\\\";
        } else if (valid > 0) {
            text.append(bytes.substr(0, valid));
        } else {
            const auto byte = static_cast<unsigned char>(bytes.front());
            text += "\\x";
            text += identifier_detail::kHexDigits[byte >> 4];
            text += identifier_detail::kHexDigits[byte & 0x0F];
        }
        bytes.remove_prefix(valid > 0 ? valid : 1);
    }
    return text;
}

inline std::optional<std::string> UnescapeName(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '\\') {
            bytes += '\\';
            at += 1;
        } else if (at + 3 < text.size() && text[at + 1] == 'x' &&
                   identifier_detail::HexValue(text[at + 2]) &&
                   identifier_detail::HexValue(text[at + 3])) {
            bytes += static_cast<char>(*identifier_detail::HexValue(text[at + 2]) * 16 +
                                       *identifier_detail::HexValue(text[at + 3]));
            at += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

inline std::string Identifier(const DeviceName& name) {
    return name.kind == DeviceName::Kind::Usb ? UsbIdentifier(name.position, name.serial)
                                              : VirtualIdentifier(name.directory);
}
