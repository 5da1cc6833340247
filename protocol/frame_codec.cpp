/*
 * Translates between byte spans and the values callers work with, keeping no state between calls.
 * A reply passes a length check and the magic check before its fields are read, so the reads at
 * fixed offsets need no bounds tests of their own. Outgoing frames are built in a buffer that the
 * caller owns.
 */
#include "protocol/frame_codec.h"

#include <algorithm>
#include <cstring>

namespace {

// 4 + 15 * 8 = 124: the names run to the last byte of the reply, so no subspan in
// DecodeVersionReply passes its end.
static_assert(frames::kVersionNamesOffset + kLutSegmentCount * frames::kVersionNameStride ==
              frames::kVersionReplyLength);
static_assert(frames::kVersionNameStride == kVersionNameLength);
static_assert(frames::kStatusBusyOffset + 1 == frames::kStatusReplyLength);

// A 16-bit value of a reply, high byte first.
unsigned BigEndian16(std::span<const BYTE> reply, std::size_t offset) {
    // Bytes 0x01 0x02 give 1 * 256 + 2 = 258.
    return static_cast<unsigned>(reply[offset]) * 256u + reply[offset + 1];
}

// Folds every non-zero byte to 1, so 0x80 and 0x01 read alike.
std::int32_t Flag(std::span<const BYTE> reply, std::size_t offset) {
    return reply[offset] != 0 ? 1 : 0;
}

}  // namespace

bool HasReplyMagic(std::span<const BYTE> reply) {
    return reply.size() >= frames::kReplyMagic.size() &&
           std::equal(frames::kReplyMagic.begin(), frames::kReplyMagic.end(), reply.begin());
}

bool EncodeDataFrame(std::span<BYTE> frame, BYTE segmentCode, std::span<const BYTE> segment) {
    if (frame.size() != DataFrameLength(segment.size())) {
        return false;
    }
    // The buffer may hold anything on entry; zeroing it first covers the header bytes that the
    // lines below do not set.
    std::fill(frame.begin(), frame.end(), BYTE{0});
    std::copy(frames::kDataHeaderPrefix.begin(), frames::kDataHeaderPrefix.end(), frame.begin());
    frame[frames::kDataSegmentCodeOffset] = segmentCode;
    std::copy(segment.begin(), segment.end(), frame.begin() + frames::kDataHeaderLength);
    return true;
}

bool DecodeVersionReply(std::span<const BYTE> reply, LutVersionRecord& record) {
    if (reply.size() != frames::kVersionReplyLength) {
        return false;
    }
    record = LutVersionRecord{};
    if (!HasReplyMagic(reply)) {
        return false;
    }
    // Each name fills the first eight bytes of its field; the ninth stays the terminator.
    for (int i = 0; i < kLutSegmentCount; ++i) {
        const auto name = reply.subspan(
            frames::kVersionNamesOffset + static_cast<std::size_t>(i) * frames::kVersionNameStride,
            frames::kVersionNameStride);
        std::memcpy(record.names[i], name.data(), name.size());
    }
    return true;
}

std::optional<PrinterStatus> DecodeStatusReply(std::span<const BYTE> reply) {
    if (reply.size() != frames::kStatusReplyLength || !HasReplyMagic(reply)) {
        return std::nullopt;
    }
    PrinterStatus status;
    // At most 65535, so the signed field never turns negative.
    status.error = static_cast<std::int32_t>(BigEndian16(reply, frames::kStatusErrorOffset));
    status.printing = static_cast<std::uint16_t>(BigEndian16(reply, frames::kStatusPrintingOffset));
    status.menu = Flag(reply, frames::kStatusMenuOffset);
    status.busy = Flag(reply, frames::kStatusBusyOffset);
    return status;
}
