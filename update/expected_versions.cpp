// The expected versions as operations of the update, and the code each segment carries in
// its data frame, read from the segment table.
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/version_read.h"

std::string CLutUpdate::GetExpectedName(UINT index) const {
    return ExpectedName(index);
}

bool CLutUpdate::IsUpToDate(const LutVersionRecord& record) const {
    return ::IsUpToDate(record);
}

BYTE CLutUpdate::SegmentCode(UINT index) const {
    return index < kLutSegments.size() ? kLutSegments[index].code : BYTE{0xFF};
}
