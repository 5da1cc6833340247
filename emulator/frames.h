// The printer's side of the frames: what it takes in on PIPE00 and what it answers on PIPE01.
// Written from the frame tables on their own, apart from the tool's code of the same frames,
// so that a wrong constant on either side shows against the other. Parsing is pure: bytes
// in, a decoded request or "not understood" out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace emulator {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSegmentCount = 15;
constexpr std::size_t kNameLength = 8;

// A version name as the printer keeps it: eight bytes, padded with zeros.
using VersionName = std::array<std::uint8_t, kNameLength>;
using VersionNames = std::array<VersionName, kSegmentCount>;

struct VersionRequest {};
struct StatusRequest {};
struct EwuCommand {};
struct DataFrame {
    std::size_t segment = 0;  // index 0-14
    std::uint8_t code = 0;
    std::size_t payloadLength = 0;
    VersionName name{};  // from the segment's name field
};
struct NotUnderstood {
    std::size_t length = 0;
    std::string reason;
    std::string start;  // its first bytes in hex
};

using Request = std::variant<VersionRequest, StatusRequest, EwuCommand, DataFrame, NotUnderstood>;

// Any bytes, any length.
Request ParseFrame(std::span<const std::uint8_t> frame);

// The values that a status reply carries.
struct StatusValues {
    std::uint16_t error = 0;
    std::uint16_t printing = 0;
    bool menu = false;
    bool busy = false;
};

constexpr std::size_t kVersionReplyLength = 124;
constexpr std::size_t kStatusReplyLength = 19;

Bytes EncodeVersionReply(const VersionNames& names);
Bytes EncodeStatusReply(const StatusValues& status);

// A reply whose magic is spoilt (its last byte), for a printer that answers wrongly.
void SpoilMagic(Bytes& reply);

// The segment index of a data frame's code (0x00-0x07: 0-7, 0x11-0x17: 8-14), or
// kSegmentCount for a code that names no segment.
std::size_t SegmentOfCode(std::uint8_t code);

// Text of a version name: up to its first zero, anything unprintable as \xNN.
std::string NameText(const VersionName& name);
VersionName NameFromText(const std::string& text);

// "1b 47 44 30", at most limit bytes, then "...".
std::string HexBytes(std::span<const std::uint8_t> bytes, std::size_t limit = 16);

}  // namespace emulator
