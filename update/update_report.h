// What the last update or check did, as the update itself knows it: how it ended, whether the
// printer was written, and the versions it leaves. The window's history line and the
// console's summary and history line are all made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/types.h"
#include "update/run_endings.h"

struct UpdateReport {
    RunEnding ending = RunEnding::Failed;
    // The catalogue message that ended the run; 0 when none.
    UINT messageId = 0;
    // The reason given with the message, as the update gave it; empty when none.
    std::string detail;
    // The printer's first name as the run leaves Before: none when the ending empties it.
    std::optional<std::string> before;
    // The printer's first name as read back after the transfer; none before that.
    std::optional<std::string> after;
    // Writing to the printer began: a first data frame went out, in part at least, so the
    // printer may hold part of the update whatever the ending.
    bool written = false;
    // The identifier of the printer the run opened, as the device library names it; none
    // before a printer was opened, or when the library gives no identifiers.
    std::optional<std::string> printer;
};

// A message identifier as the JSON of a run tells it: none for 0, a run that ended without a
// catalogue message.
inline std::optional<std::int64_t> MessageIdOrNone(UINT messageId) {
    return messageId != 0 ? std::optional<std::int64_t>(messageId) : std::nullopt;
}

// The report of a run that ended so before any printer was read or written.
inline UpdateReport ReportOfEnding(RunEnding ending, UINT messageId = 0, std::string detail = {}) {
    UpdateReport report;
    report.ending = ending;
    report.messageId = messageId;
    report.detail = std::move(detail);
    return report;
}
