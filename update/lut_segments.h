// The segments of the LUT image in image order: where each lies, the code its data frame
// carries, which expected name belongs to it, and whether the update sends it and compares
// its version. Every other piece of the update reads this one table.
#pragma once

#include <array>

#include "platform/types.h"
#include "protocol/lut_version_record.h"

// The size of the LUT image; a larger one is accepted and only this much of it is sent.
constexpr DWORD kLutImageSize = 22528;

// The expected names come in three groups: the first name alone, then two groups of seven,
// each addressed by a position 1 to 7.
enum class LutNameGroup { First, FirstGroup, SecondGroup };

struct LutSegment {
    DWORD offset;
    DWORD length;
    BYTE code;
    LutNameGroup group;
    UINT position;
    bool sent;
    bool compared;
};

// Segments 1 and 8, the first of each group of seven, keep their place in the image but
// are neither sent nor compared.
inline constexpr std::array<LutSegment, kLutSegmentCount> kLutSegments = {{
    {0, 800, 0x00, LutNameGroup::First, 0, true, true},
    {800, 1552, 0x01, LutNameGroup::FirstGroup, 1, false, false},
    {2352, 1552, 0x02, LutNameGroup::FirstGroup, 2, true, true},
    {3904, 1552, 0x03, LutNameGroup::FirstGroup, 3, true, true},
    {5456, 1552, 0x04, LutNameGroup::FirstGroup, 4, true, true},
    {7008, 1552, 0x05, LutNameGroup::FirstGroup, 5, true, true},
    {8560, 1552, 0x06, LutNameGroup::FirstGroup, 6, true, true},
    {10112, 1552, 0x07, LutNameGroup::FirstGroup, 7, true, true},
    {11664, 1552, 0x11, LutNameGroup::SecondGroup, 1, false, false},
    {13216, 1552, 0x12, LutNameGroup::SecondGroup, 2, true, true},
    {14768, 1552, 0x13, LutNameGroup::SecondGroup, 3, true, true},
    {16320, 1552, 0x14, LutNameGroup::SecondGroup, 4, true, true},
    {17872, 1552, 0x15, LutNameGroup::SecondGroup, 5, true, true},
    {19424, 1552, 0x16, LutNameGroup::SecondGroup, 6, true, true},
    {20976, 1552, 0x17, LutNameGroup::SecondGroup, 7, true, true},
}};

namespace lut_segments_checks {

constexpr bool TileTheImage() {
    DWORD end = 0;
    for (const LutSegment& segment : kLutSegments) {
        if (segment.offset != end) {
            return false;
        }
        end += segment.length;
    }
    return end == kLutImageSize;
}

constexpr bool SentAreExactlyCompared() {
    for (const LutSegment& segment : kLutSegments) {
        if (segment.sent != segment.compared) {
            return false;
        }
    }
    return true;
}

static_assert(TileTheImage(), "the segments must lie back to back and fill the image");
static_assert(SentAreExactlyCompared(),
              "a segment sent must be one whose version is checked afterwards, and only such");

}  // namespace lut_segments_checks
