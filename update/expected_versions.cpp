// Which segments the update compares and sends, the names it expects of them and the
// code each carries in its data frame.
#include "ui/lut_update_dlg.h"

namespace {

// Segments 1 and 8, the first of the second and third groups, are neither sent nor
// compared; the other thirteen are, in this order.
constexpr UINT kComparedSegments[] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
constexpr UINT kSecondGroupStart = 8;

}  // namespace

std::string CLutUpdateDlg::GetExpectedName(UINT index) const {
    if (index == 0) {
        return versionTable.GetFirstName();
    }
    if (index >= 2 && index <= 7) {
        return versionTable.GetFirstGroupName(index);
    }
    if (index >= 9 && index <= 14) {
        return versionTable.GetSecondGroupName(index - 7);
    }
    return {};
}

bool CLutUpdateDlg::IsUpToDate(const LutVersionRecord& record) const {
    for (UINT index : kComparedSegments) {
        if (GetExpectedName(index) != record.Name(static_cast<int>(index))) {
            return false;
        }
    }
    return true;
}

BYTE CLutUpdateDlg::SegmentCode(UINT index) const {
    if (index < kSecondGroupStart) {
        return static_cast<BYTE>(index);
    }
    if (index < kLutSegmentCount) {
        return static_cast<BYTE>(index + 9);
    }
    return 0xFF;
}
