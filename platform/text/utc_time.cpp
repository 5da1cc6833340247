/*
 * Takes seconds and milliseconds from a single clock reading, so both parts of the text belong to
 * the same instant.
 */
#include "platform/text/utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string CurrentUtcTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder drops the whole seconds: 1500 ms since the epoch leaves 500.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(milliseconds));
    return text;
}
