// Every frame that goes to the printer and every reply that comes back, as data: the fixed
// requests byte for byte, and the offsets and lengths of the variable ones. Requests begin
// with ESC and three ASCII characters; replies begin with the reply magic. There is no
// length prefix, checksum or sequence number around any of them.
#pragma once

#include <array>
#include <cstddef>

#include "platform/system/types.h"

namespace frames {

inline constexpr BYTE kEsc = 0x1B;

// The four bytes that begin both replies; a reply is accepted only when all four match.
inline constexpr std::array<BYTE, 4> kReplyMagic = {0xE4, 'G', 'D', '0'};

// ESC 'G' 'D' '0', then the number of bytes that follow, then those bytes.
inline constexpr std::array<BYTE, 6> kVersionRequest = {kEsc, 'G', 'D', '0', 0x01, 0x8D};
inline constexpr std::array<BYTE, 9> kStatusRequest = {kEsc, 'G',  'D',  '0', 0x04,
                                                       0x16, 0x17, 0x1A, 0x1E};

// Readies the printer for the status queries; it sends nothing back.
inline constexpr std::array<BYTE, 4> kEwuCommand = {kEsc, 'E', 'W', 'U'};

// Data frame: a header of fixed length, then the segment's bytes unchanged. Only the first
// six header bytes carry anything; the rest are zero.
inline constexpr std::size_t kDataHeaderLength = 512;
inline constexpr std::array<BYTE, 5> kDataHeaderPrefix = {kEsc, 'S', 'T', '1', 0x01};
inline constexpr std::size_t kDataSegmentCodeOffset = 5;

// Version reply: the magic, then fifteen names of eight bytes each, in segment order.
inline constexpr std::size_t kVersionReplyLength = 124;
inline constexpr std::size_t kVersionNamesOffset = 4;
inline constexpr std::size_t kVersionNameStride = 8;

// Status reply: the magic, then the values below; bytes 6-14 mean nothing to the tool.
// 16-bit values are high byte first.
inline constexpr std::size_t kStatusReplyLength = 19;
inline constexpr std::size_t kStatusErrorOffset = 4;      // 16-bit
inline constexpr std::size_t kStatusPrintingOffset = 15;  // 16-bit
inline constexpr std::size_t kStatusMenuOffset = 17;      // flag byte
inline constexpr std::size_t kStatusBusyOffset = 18;      // flag byte

}  // namespace frames
