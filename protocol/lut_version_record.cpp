#include "protocol/lut_version_record.h"

#include <cstring>

std::string LutVersionRecord::Name(int index) const {
    if (index < 0 || index >= kLutSegmentCount) {
        return {};
    }
    const char* field = names[index];
    return std::string(field, strnlen(field, kVersionNameLength));
}
