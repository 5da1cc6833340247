/*
 * Finds a text for a frame by matching it against the known requests. The fixed requests must
 * agree in both length and content; a data frame varies with its segment, so only its prefix is
 * compared and its code byte goes into the text. Replies are told apart by length alone, without a
 * look at their bytes.
 */
#include "protocol/frame_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "protocol/frames.h"

namespace {

struct FixedRequest {
    std::span<const BYTE> bytes;
    const char* name;
};

const std::array<FixedRequest, 3> kFixedRequests = {{
    {frames::kEwuCommand, "EWU command"},
    {frames::kStatusRequest, "GD0 status request"},
    {frames::kVersionRequest, "GD0 version request"},
}};

bool Equal(std::span<const BYTE> frame, std::span<const BYTE> bytes) {
    return std::equal(frame.begin(), frame.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::string RequestName(std::span<const BYTE> frame) {
    for (const FixedRequest& request : kFixedRequests) {
        if (Equal(frame, request.bytes)) {
            return request.name;
        }
    }
    const auto& prefix = frames::kDataHeaderPrefix;
    // At least six bytes are needed: five for the prefix, and the segment code at index 5 that is
    // read below.
    if (frame.size() > frames::kDataSegmentCodeOffset &&
        std::equal(prefix.begin(), prefix.end(), frame.begin())) {
        std::array<char, 40> text{};
        std::snprintf(text.data(), text.size(), "ST1 data frame, segment 0x%02X",
                      static_cast<unsigned>(frame[frames::kDataSegmentCodeOffset]));
        return text.data();
    }
    return "unknown frame";
}

std::string ReplyName(DWORD length) {
    switch (length) {
        case frames::kStatusReplyLength:
            return "status reply";
        case frames::kVersionReplyLength:
            return "version reply";
        default:
            return "reply";
    }
}
