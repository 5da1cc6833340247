// The segments of the LUT image in image order: where each lies, the code its data frame
// carries, which expected name belongs to it, and whether the update sends it. Every other
// piece of the update reads this one table.
#pragma once

#include <array>

#include "platform/system/types.h"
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
    // Sent in a data frame, and so its version compared once the printer has it: the
    // versions checked are exactly those of the segments written.
    bool updated;
};

// Segments 1 and 8, the first of each group of seven, keep their place in the image but
// are neither sent nor compared.
inline constexpr std::array<LutSegment, kLutSegmentCount> kLutSegments = {{
    {0, 800, 0x00, LutNameGroup::First, 0, true},
    {800, 1552, 0x01, LutNameGroup::FirstGroup, 1, false},
    {2352, 1552, 0x02, LutNameGroup::FirstGroup, 2, true},
    {3904, 1552, 0x03, LutNameGroup::FirstGroup, 3, true},
    {5456, 1552, 0x04, LutNameGroup::FirstGroup, 4, true},
    {7008, 1552, 0x05, LutNameGroup::FirstGroup, 5, true},
    {8560, 1552, 0x06, LutNameGroup::FirstGroup, 6, true},
    {10112, 1552, 0x07, LutNameGroup::FirstGroup, 7, true},
    {11664, 1552, 0x11, LutNameGroup::SecondGroup, 1, false},
    {13216, 1552, 0x12, LutNameGroup::SecondGroup, 2, true},
    {14768, 1552, 0x13, LutNameGroup::SecondGroup, 3, true},
    {16320, 1552, 0x14, LutNameGroup::SecondGroup, 4, true},
    {17872, 1552, 0x15, LutNameGroup::SecondGroup, 5, true},
    {19424, 1552, 0x16, LutNameGroup::SecondGroup, 6, true},
    {20976, 1552, 0x17, LutNameGroup::SecondGroup, 7, true},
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

static_assert(TileTheImage(), "the segments must lie back to back and fill the image");

}  // namespace lut_segments_checks
