#include "update/progress_arithmetic.h"

#include <cstdint>

namespace {

// Signed 32-bit arithmetic that wraps as the machine's does, instead of overflowing.
std::int32_t Wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

int PercentOfRange(int pos, int lower, int upper) {
    const std::int32_t span = Wrap32(std::int64_t{upper} - lower);
    if (span == 0) {
        // An empty range: the bar shows nothing done, and so does the percentage.
        return 0;
    }
    const std::int32_t scaled = Wrap32((std::int64_t{pos} - lower) * 100);
    // Truncating toward zero, as is the remainder below, which takes the sign of percent.
    std::int32_t percent = Wrap32(std::int64_t{scaled} / span);
    if (percent != 100) {
        percent %= 100;
    }
    return percent;
}

bool ElapsedShare(DWORD start, DWORD duration, DWORD now, int& share) {
    if (duration == 0) {
        return false;
    }
    const DWORD elapsed = now - start;
    const DWORD part = elapsed * 100u / duration;
    if (part >= 100) {
        return false;
    }
    share = static_cast<int>(part);
    return true;
}
