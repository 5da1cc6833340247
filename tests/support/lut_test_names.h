// The fifteen version names of the LUT package, typed here once for the tests, apart from
// the tool's own table and the generator's.
#pragma once

#include <array>

constexpr std::array<const char*, 15> kPackageNames = {
    "SLTA7180", "SLTBX271", "SLTBX272", "SLTB7183", "SLTB7184", "SLTB7185", "SLTBX276", "SLTBX277",
    "SLTCX271", "SLTCX272", "SLTC7183", "SLTC7184", "SLTC7185", "SLTCX276", "SLTCX277",
};
