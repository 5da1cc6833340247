// Which segments the update compares, the names it expects of them and the code each
// carries in its data frame, all read from the segment table.
#include "update/lut_segments.h"
#include "update/lut_update.h"

std::string CLutUpdate::GetExpectedName(UINT index) const {
    if (index >= kLutSegments.size() || !kLutSegments[index].updated) {
        // The first of each group of seven is never handed out.
        return {};
    }
    const LutSegment& segment = kLutSegments[index];
    switch (segment.group) {
        case LutNameGroup::First:
            return versionTable.GetFirstName();
        case LutNameGroup::FirstGroup:
            return versionTable.GetFirstGroupName(segment.position);
        case LutNameGroup::SecondGroup:
            return versionTable.GetSecondGroupName(segment.position);
    }
    return {};
}

bool CLutUpdate::IsUpToDate(const LutVersionRecord& record) const {
    for (UINT index = 0; index < kLutSegments.size(); ++index) {
        if (kLutSegments[index].updated &&
            GetExpectedName(index) != record.Name(static_cast<int>(index))) {
            return false;
        }
    }
    return true;
}

BYTE CLutUpdate::SegmentCode(UINT index) const {
    return index < kLutSegments.size() ? kLutSegments[index].code : BYTE{0xFF};
}
