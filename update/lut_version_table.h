// The LUT versions that the printer must report once the package is installed, and the
// two time limits of the update.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/lut_version_record.h"

class CLutVersionTable {
  public:
    CLutVersionTable() = default;
    virtual ~CLutVersionTable() = default;

    // Gives the names and limits their values. Always true.
    bool Init();
    // Name 0.
    std::string GetFirstName() const;
    // Name k of the first group (indices 1-7) for k = 1 to 7, otherwise empty.
    std::string GetFirstGroupName(std::uint32_t position) const;
    // Name 7 + k of the second group (indices 8-14) for k = 1 to 7, otherwise empty.
    std::string GetSecondGroupName(std::uint32_t position) const;

    std::string names[kLutSegmentCount];
    std::int32_t statusWaitSec = 0;
    std::int32_t transferBudgetSec = 0;
};
