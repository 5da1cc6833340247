/*
 * Holds the expected names in image order and finds them by group and position; Init has to fill
 * them before a getter is used.
 */
#include "update/lut_version_table.h"

namespace {

constexpr const char* kExpectedNames[kLutSegmentCount] = {
    "SLTA7180", "SLTBX271", "SLTBX272", "SLTB7183", "SLTB7184", "SLTB7185", "SLTBX276", "SLTBX277",
    "SLTCX271", "SLTCX272", "SLTC7183", "SLTC7184", "SLTC7185", "SLTCX276", "SLTCX277",
};

constexpr std::uint32_t kGroupSize = 7;

}  // namespace

bool CLutVersionTable::Init() {
    statusWaitSec = 20;
    transferBudgetSec = 180;
    for (int i = 0; i < kLutSegmentCount; ++i) {
        names[i] = kExpectedNames[i];
    }
    return true;
}

std::string CLutVersionTable::GetFirstName() const {
    return names[0];
}

std::string CLutVersionTable::GetFirstGroupName(std::uint32_t position) const {
    // Without this check, position 0 would return the first name and 8 the second group's.
    if (position < 1 || position > kGroupSize) {
        return {};
    }
    return names[position];
}

std::string CLutVersionTable::GetSecondGroupName(std::uint32_t position) const {
    if (position < 1 || position > kGroupSize) {
        return {};
    }
    // Skips the first name and the first group: position 1 reads index 8, "SLTCX271", and 7 reads
    // index 14.
    return names[kGroupSize + position];
}
