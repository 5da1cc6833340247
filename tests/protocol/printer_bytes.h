// The printer's side of the frames, written out byte by byte for tests and kept apart from
// the tool's own frame tables, so that a wrong constant there shows here.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scripted_usb.h"

namespace printer_bytes {

inline const Bytes kVersionRequest = {0x1B, 0x47, 0x44, 0x30, 0x01, 0x8D};
inline const Bytes kStatusRequest = {0x1B, 0x47, 0x44, 0x30, 0x04, 0x16, 0x17, 0x1A, 0x1E};
inline const Bytes kEwuCommand = {0x1B, 0x45, 0x57, 0x55};
inline const Bytes kMagic = {0xE4, 0x47, 0x44, 0x30};

// A version reply carrying these names, each cut or zero-padded to 8 bytes; missing
// names are all zero.
inline Bytes VersionReply(const std::vector<std::string>& names) {
    Bytes reply = kMagic;
    reply.resize(124, 0);
    for (std::size_t i = 0; i < names.size() && i < 15; ++i) {
        for (std::size_t k = 0; k < names[i].size() && k < 8; ++k) {
            reply[4 + 8 * i + k] = static_cast<BYTE>(names[i][k]);
        }
    }
    return reply;
}

// A status reply of 19 bytes: the magic, zeros, and these bytes at these offsets.
inline Bytes StatusReply(std::initializer_list<std::pair<std::size_t, BYTE>> bytes = {}) {
    Bytes reply = kMagic;
    reply.resize(19, 0);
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

}  // namespace printer_bytes
