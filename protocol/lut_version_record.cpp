#include "protocol/lut_version_record.h"

#include <cstring>

std::string LutVersionRecord::Name(int index) const {
    if (index < 0 || index >= kLutSegmentCount) {
        return {};
    }
    // Over all nine bytes: a field that lacks its terminating zero reads as a longer name
    // than any name of eight characters, never as an equal one.
    const char* field = names[index];
    return std::string(field, strnlen(field, sizeof names[index]));
}
