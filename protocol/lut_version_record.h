// The decoded forms of the printer's two replies.
#pragma once

#include <cstdint>
#include <string>

constexpr int kLutSegmentCount = 15;
constexpr int kVersionNameLength = 8;

// The fifteen LUT version names from a version reply: field i belongs to LUT segment i and
// holds at most 8 characters and a terminating zero.
struct LutVersionRecord {
    char names[kLutSegmentCount][kVersionNameLength + 1] = {};

    // Field i read as zero-terminated text.
    std::string Name(int index) const;
};
static_assert(sizeof(LutVersionRecord) == 135);

// The values decoded from one status reply; the system reads them as zero or non-zero.
struct PrinterStatus {
    std::int32_t error = 0;
    std::uint16_t printing = 0;
    std::int32_t menu = 0;
    std::int32_t busy = 0;
};
