/*
 * Turns a host's frame into a decoded Request and builds the bytes of the replies. ParseFrame
 * compares the frame with the three fixed requests, hands anything with the data prefix to
 * ParseDataFrame, and gives the rest back as NotUnderstood with a reason for the log. The segment
 * table ties code, index and payload length together for both ParseDataFrame and SegmentOfCode.
 * The encoders start from a zeroed buffer of the reply's full length and write each field at its
 * fixed offset, so a byte that no field covers goes out as zero.
 */
#include "emulator/frames.h"

#include <algorithm>
#include <cstdio>

namespace emulator {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

constexpr std::array<std::uint8_t, 4> kReplyMagic = {0xE4, 0x47, 0x44, 0x30};
constexpr std::array<std::uint8_t, 6> kVersionRequest = {kEsc, 0x47, 0x44, 0x30, 0x01, 0x8D};
constexpr std::array<std::uint8_t, 9> kStatusRequest = {kEsc, 0x47, 0x44, 0x30, 0x04,
                                                        0x16, 0x17, 0x1A, 0x1E};
constexpr std::array<std::uint8_t, 4> kEwuCommand = {kEsc, 0x45, 0x57, 0x55};
// ESC 'S' 'T' '1' 0x01, then the segment code, then zeros up to the payload.
constexpr std::array<std::uint8_t, 5> kDataFrameStart = {kEsc, 0x53, 0x54, 0x31, 0x01};
constexpr std::size_t kDataCodeOffset = 5;
constexpr std::size_t kDataHeaderLength = 512;
// A segment ends in its name field: eight characters, then eight zeros.
constexpr std::size_t kNameFieldLength = 16;

struct SegmentLayout {
    std::uint8_t code;
    std::size_t length;
};

// A row's place is the segment's index, so reordering rows would send a version name to the wrong
// segment. Lengths leave out the header: a whole frame for segment 0 is 512 + 800 = 1312 bytes,
// and for the others 512 + 1552 = 2064.
constexpr std::array<SegmentLayout, kSegmentCount> kSegments = {{
    {0x00, 800},
    {0x01, 1552},
    {0x02, 1552},
    {0x03, 1552},
    {0x04, 1552},
    {0x05, 1552},
    {0x06, 1552},
    {0x07, 1552},
    {0x11, 1552},
    {0x12, 1552},
    {0x13, 1552},
    {0x14, 1552},
    {0x15, 1552},
    {0x16, 1552},
    {0x17, 1552},
}};

// Version reply: the magic, then name i at 4 + 8i.
constexpr std::size_t kVersionNamesOffset = 4;
// Status reply: error at 4-5 and printing at 15-16, high byte first; menu 17, busy 18.
constexpr std::size_t kStatusErrorOffset = 4;
constexpr std::size_t kStatusPrintingOffset = 15;
constexpr std::size_t kStatusMenuOffset = 17;
constexpr std::size_t kStatusBusyOffset = 18;
// Bytes 6-14 mean nothing to the host; this printer puts its model there.
constexpr std::array<std::uint8_t, 9> kStatusModel = {'H', 'L', 'R', '7', '3', '0', '0', 0, 0};
constexpr std::size_t kStatusModelOffset = 6;

// The size is compared first, which also keeps std::equal from reading past a shorter frame. A
// known request with one byte too many is therefore not a match.
template <std::size_t N>
bool Equals(std::span<const std::uint8_t> frame, const std::array<std::uint8_t, N>& expected) {
    return frame.size() == N && std::equal(expected.begin(), expected.end(), frame.begin());
}

template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> frame, const std::array<std::uint8_t, N>& start) {
    return frame.size() >= N && std::equal(start.begin(), start.end(), frame.begin());
}

// Keeps the full length but only the first eight bytes as hex, so a long refused frame still makes
// a short log line.
NotUnderstood Refuse(std::span<const std::uint8_t> frame, std::string reason) {
    return NotUnderstood{frame.size(), std::move(reason), HexBytes(frame, 8)};
}

std::string HexByte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02x", byte);
    return text;
}

// Expects a frame that already matched kDataFrameStart. The header length is checked first because
// the code byte, the padding and the payload length are all read on the strength of it.
Request ParseDataFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < kDataHeaderLength) {
        return Refuse(frame, "a data frame shorter than its 512-byte header");
    }
    const std::uint8_t code = frame[kDataCodeOffset];
    const std::size_t segment = SegmentOfCode(code);
    // kSegmentCount means no such code. It must be turned away here, since it is one past the end
    // of kSegments, which is indexed below.
    if (segment == kSegmentCount) {
        return Refuse(frame, "a data frame for the unknown segment code " + HexByte(code));
    }
    // The padding runs from offset 6 to 511, which is 512 - 5 - 1 = 506 bytes.
    const auto padding =
        frame.subspan(kDataCodeOffset + 1, kDataHeaderLength - kDataCodeOffset - 1);
    const auto stray =
        std::find_if(padding.begin(), padding.end(), [](std::uint8_t byte) { return byte != 0; });
    if (stray != padding.end()) {
        return Refuse(frame, "a data frame whose header holds " + HexByte(*stray) + " at offset " +
                                 std::to_string(kDataCodeOffset + 1 + (stray - padding.begin())));
    }
    // Cannot wrap below zero, as frames under 512 bytes were refused above.
    const std::size_t payload = frame.size() - kDataHeaderLength;
    if (payload != kSegments[segment].length) {
        return Refuse(frame, "a data frame for segment " + std::to_string(segment) + " with " +
                                 std::to_string(payload) + " bytes of data, not " +
                                 std::to_string(kSegments[segment].length));
    }
    DataFrame data;
    data.segment = segment;
    data.code = code;
    data.payloadLength = payload;
    // The name is the first eight of the last sixteen bytes. The exact length check above
    // guarantees that these lie inside the payload.
    const auto nameField = frame.subspan(frame.size() - kNameFieldLength, kNameLength);
    std::copy(nameField.begin(), nameField.end(), data.name.begin());
    return data;
}

// For example, 0x1234 at offset 4 puts 0x12 in byte 4 and 0x34 in byte 5. The reply must already
// reach offset + 1, as nothing is grown here.
void PutWord(Bytes& reply, std::size_t offset, std::uint16_t value) {
    reply[offset] = static_cast<std::uint8_t>(value >> 8);
    reply[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Request ParseFrame(std::span<const std::uint8_t> frame) {
    if (Equals(frame, kVersionRequest)) {
        return VersionRequest{};
    }
    if (Equals(frame, kStatusRequest)) {
        return StatusRequest{};
    }
    if (Equals(frame, kEwuCommand)) {
        return EwuCommand{};
    }
    if (StartsWith(frame, kDataFrameStart)) {
        return ParseDataFrame(frame);
    }
    // Must come before the look at frame[0], which an empty frame does not have.
    if (frame.empty()) {
        return Refuse(frame, "an empty frame");
    }
    if (frame[0] != kEsc) {
        return Refuse(frame, "a frame that does not begin with ESC");
    }
    return Refuse(frame, "an unknown request");
}

Bytes EncodeVersionReply(const VersionNames& names) {
    Bytes reply(kVersionReplyLength, 0);
    std::copy(kReplyMagic.begin(), kReplyMagic.end(), reply.begin());
    // The last name, i = 14, starts at 4 + 112 = 116 and ends at 124, exactly the length of the
    // reply.
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        std::copy(
            names[i].begin(), names[i].end(),
            reply.begin() + static_cast<std::ptrdiff_t>(kVersionNamesOffset + kNameLength * i));
    }
    return reply;
}

Bytes EncodeStatusReply(const StatusValues& status) {
    Bytes reply(kStatusReplyLength, 0);
    std::copy(kReplyMagic.begin(), kReplyMagic.end(), reply.begin());
    // The nine model bytes fill 6 to 14 and stop just short of the printing word at 15.
    std::copy(kStatusModel.begin(), kStatusModel.end(),
              reply.begin() + static_cast<std::ptrdiff_t>(kStatusModelOffset));
    PutWord(reply, kStatusErrorOffset, status.error);
    PutWord(reply, kStatusPrintingOffset, status.printing);
    reply[kStatusMenuOffset] = status.menu ? 1 : 0;
    reply[kStatusBusyOffset] = status.busy ? 1 : 0;
    return reply;
}

void SpoilMagic(Bytes& reply) {
    if (reply.size() >= kReplyMagic.size()) {
        // Flips the lowest bit, so 0x30 becomes 0x31 and the length stays the same. A second call
        // would put the right magic back.
        reply[kReplyMagic.size() - 1] ^= 0x01;
    }
}

std::size_t SegmentOfCode(std::uint8_t code) {
    for (std::size_t i = 0; i < kSegments.size(); ++i) {
        if (kSegments[i].code == code) {
            return i;
        }
    }
    return kSegmentCount;
}

std::string NameText(const VersionName& name) {
    std::string text;
    for (const std::uint8_t byte : name) {
        if (byte == 0) {
            break;
        }
        // The backslash is escaped too, as \x5c, so that a backslash in the text can only be the
        // start of an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(static_cast<char>(byte));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

// Text beyond eight bytes is cut off, and shorter text leaves the zeros that the array starts with
// as padding.
VersionName NameFromText(const std::string& text) {
    VersionName name{};
    std::copy_n(text.begin(), std::min(text.size(), kNameLength), name.begin());
    return name;
}

std::string HexBytes(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
        if (!text.empty()) {
            text.push_back(' ');
        }
        text += hex;
    }
    // The dots show only when bytes were left out; input of exactly limit bytes ends without them.
    if (bytes.size() > limit) {
        text += " ...";
    }
    return text;
}

}  // namespace emulator
