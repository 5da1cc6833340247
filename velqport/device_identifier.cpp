/*
 * Converts between the text names of devices and their parsed form, in both directions. Parsing
 * consumes the text from the front and refuses anything malformed, while the writers rebuild the
 * same syntax from the parts. Since numbers with leading zeros are refused, a name that parses is
 * written back exactly as it was given.
 */
#include "velqport/device_identifier.h"

#include <charconv>

namespace velqport {

namespace {

constexpr std::string_view kUsbPrefix = "usb:";
constexpr std::string_view kVirtualPrefix = "virtual:";
constexpr std::size_t kMaxNameLength = 255;

// A decimal number of 1 to 255 without leading zeros, taken from the front of text.
std::optional<std::uint8_t> TakeNumber(std::string_view& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::size_t length = static_cast<std::size_t>(end - text.data());
    // The error test comes first because it covers empty text, on which front() must not be
    // called. Both "0" and "04" fail on the leading zero, and 256 fails on the range.
    if (error != std::errc() || length == 0 || text.front() == '0' || value > 255) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return static_cast<std::uint8_t>(value);
}

// Takes the text after the prefix. For "1-4.2:A1234" the bus is 1, the loop collects ports 4 and
// 2, and the rest after the colon is the serial number.
std::optional<DeviceName> ParseUsb(std::string_view text) {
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
        // The depth is tested before the port is added, so a seventh port is accepted and an
        // eighth refuses the whole name.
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
    // Only a colon with at least one character after it may follow the ports; "1-4:" is refused,
    // so an empty serial always means that none was given.
    if (text.front() != ':' || text.size() == 1) {
        return std::nullopt;
    }
    name.serial = std::string(text.substr(1));
    return name;
}

}  // namespace

bool IsDeviceName(std::string_view directory) {
    return !directory.empty() && directory.size() <= kMaxNameLength && directory.front() != '.' &&
           directory.find('/') == std::string_view::npos &&
           directory.find('\0') == std::string_view::npos;
}

std::optional<DeviceName> ParseIdentifier(std::string_view text) {
    if (text.starts_with(kUsbPrefix)) {
        return ParseUsb(text.substr(kUsbPrefix.size()));
    }
    if (text.starts_with(kVirtualPrefix)) {
        const std::string_view directory = text.substr(kVirtualPrefix.size());
        if (!IsDeviceName(directory)) {
            return std::nullopt;
        }
        DeviceName name;
        name.kind = DeviceName::Kind::Virtual;
        name.directory = std::string(directory);
        return name;
    }
    return std::nullopt;
}

std::string UsbIdentifier(const UsbPosition& position, std::string_view serial) {
    std::string text(kUsbPrefix);
    text += std::to_string(position.bus);
    // The first port follows a dash and later ones a dot, as ParseUsb expects: ports 4 and 2 on
    // bus 1 give "1-4.2".
    char separator = '-';
    for (const std::uint8_t port : position.ports) {
        text += separator;
        text += std::to_string(port);
        separator = '.';
    }
    if (!serial.empty()) {
        text += ':';
        text += serial;
    }
    return text;
}

std::string VirtualIdentifier(std::string_view directory) {
    return std::string(kVirtualPrefix) + std::string(directory);
}

std::string Identifier(const DeviceName& name) {
    return name.kind == DeviceName::Kind::Usb ? UsbIdentifier(name.position, name.serial)
                                              : VirtualIdentifier(name.directory);
}

}  // namespace velqport
