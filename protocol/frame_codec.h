// Encoding and decoding of the printer's frames, apart from any I/O: pure functions over
// byte spans. The operations that talk to the printer only call these and move bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/system/types.h"
#include "protocol/frames.h"
#include "protocol/lut_version_record.h"

// Whether the bytes begin with the reply magic, all four compared.
bool HasReplyMagic(std::span<const BYTE> reply);

// The length of the data frame for a segment of that many bytes.
constexpr std::size_t DataFrameLength(std::size_t segmentLength) {
    return frames::kDataHeaderLength + segmentLength;
}

// Writes the data frame for one segment into frame, which must be exactly
// DataFrameLength(segment.size()) bytes: the header with the segment code, then the segment.
// False, with frame untouched, when the length does not fit.
bool EncodeDataFrame(std::span<BYTE> frame, BYTE segmentCode, std::span<const BYTE> segment);

// Decodes a whole version reply into record. A reply of the wrong length leaves the record
// as it was; otherwise the record is cleared first, so a reply without the magic leaves it
// all zero. True when the names were taken.
bool DecodeVersionReply(std::span<const BYTE> reply, LutVersionRecord& record);

// The values of a whole status reply; none when the length or the magic is wrong.
std::optional<PrinterStatus> DecodeStatusReply(std::span<const BYTE> reply);
