// The printer's frames and replies, written out byte by byte for the tests: the one
// description that every test building or checking frames uses. It is kept apart from the
// tool's frame tables and from the emulator's, so that a wrong constant in either shows here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace printer_bytes {

inline const Bytes kVersionRequest = {0x1B, 0x47, 0x44, 0x30, 0x01, 0x8D};
inline const Bytes kStatusRequest = {0x1B, 0x47, 0x44, 0x30, 0x04, 0x16, 0x17, 0x1A, 0x1E};
inline const Bytes kEwuCommand = {0x1B, 0x45, 0x57, 0x55};
// The start of every reply.
inline const Bytes kMagic = {0xE4, 0x47, 0x44, 0x30};
// A data frame: ESC "ST1", version 1, the segment's code, zeros to the end of the header.
inline const Bytes kDataFramePrefix = {0x1B, 0x53, 0x54, 0x31, 0x01};
constexpr std::size_t kDataHeaderLength = 512;
constexpr std::size_t kVersionReplyLength = 124;
constexpr std::size_t kStatusReplyLength = 19;

// A version reply carrying these names, each cut or zero-padded to 8 bytes; missing
// names are all zero.
inline Bytes VersionReply(const std::vector<std::string>& names) {
    Bytes reply = kMagic;
    reply.resize(kVersionReplyLength, 0);
    for (std::size_t i = 0; i < names.size() && i < 15; ++i) {
        for (std::size_t k = 0; k < names[i].size() && k < 8; ++k) {
            reply[4 + 8 * i + k] = static_cast<std::uint8_t>(names[i][k]);
        }
    }
    return reply;
}

// Name i of a version reply, up to its first zero.
inline std::string NameInVersionReply(const Bytes& reply, std::size_t index) {
    std::string name;
    for (std::size_t i = 0; i < 8 && 4 + 8 * index + i < reply.size(); ++i) {
        const std::uint8_t byte = reply[4 + 8 * index + i];
        if (byte == 0) {
            break;
        }
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

// A status reply: the magic, zeros, and these bytes at these offsets.
inline Bytes StatusReply(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    Bytes reply = kMagic;
    reply.resize(kStatusReplyLength, 0);
    for (const auto& [offset, value] : bytes) {
        reply[offset] = value;
    }
    return reply;
}

inline Bytes BusyReply() {
    return StatusReply({{18, 0x01}});
}

inline Bytes ReadyReply() {
    return StatusReply();
}

// A data frame for the segment code with length bytes of data whose name field (the 8 bytes
// 16 from the end) holds name.
inline Bytes DataFrameWithName(std::uint8_t code, std::size_t length, const std::string& name) {
    Bytes frame(kDataHeaderLength + length, 0);
    std::copy(kDataFramePrefix.begin(), kDataFramePrefix.end(), frame.begin());
    frame[kDataFramePrefix.size()] = code;
    // Some data in front of the name field, as a real segment has.
    for (std::size_t i = 0; i + 16 < length; ++i) {
        frame[kDataHeaderLength + i] = static_cast<std::uint8_t>(i * 7);
    }
    if (length >= 16) {
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8),
                    frame.begin() + static_cast<std::ptrdiff_t>(kDataHeaderLength + length - 16));
    }
    return frame;
}

inline bool IsDataFrame(const Bytes& frame) {
    return frame.size() >= kDataHeaderLength &&
           std::equal(kDataFramePrefix.begin(), kDataFramePrefix.end(), frame.begin());
}

}  // namespace printer_bytes
