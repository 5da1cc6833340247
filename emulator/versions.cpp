/*
 * Holds two fixed sets of version names and converts the one asked for into a new VersionNames on
 * each call.
 */
#include "emulator/versions.h"

namespace emulator {

namespace {

// A text's position is its segment's index. A list that is too short would still compile and hand
// null pointers to NameFromText, so keep both complete.
VersionNames FromTexts(const std::array<const char*, kSegmentCount>& texts) {
    VersionNames names{};
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        names[i] = NameFromText(texts[i]);
    }
    return names;
}

}  // namespace

VersionNames OlderVersions() {
    return FromTexts({"SLTA7170", "SLTBX261", "SLTBX262", "SLTB7173", "SLTB7174", "SLTB7175",
                      "SLTBX266", "SLTBX267", "SLTCX261", "SLTCX262", "SLTC7173", "SLTC7174",
                      "SLTC7175", "SLTCX266", "SLTCX267"});
}

VersionNames CurrentVersions() {
    return FromTexts({"SLTA7180", "SLTBX271", "SLTBX272", "SLTB7183", "SLTB7184", "SLTB7185",
                      "SLTBX276", "SLTBX277", "SLTCX271", "SLTCX272", "SLTC7183", "SLTC7184",
                      "SLTC7185", "SLTCX276", "SLTCX277"});
}

}  // namespace emulator
