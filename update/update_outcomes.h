// How an update can end, by the catalogue message that ended it: the caption and style of
// that message, the name under which scripts know the outcome and the console program's
// exit status for it. The window shows the message with that caption and style; the console
// prints it with that caption and ends with that status. Both front ends and their tests
// read this one table.
#pragma once

#include <array>

#include "platform/message_box_style.h"
#include "platform/types.h"
#include "update/update_messages.h"

struct UpdateOutcome {
    // 0: the update ended without a message (the embedded image is missing).
    UINT messageId;
    const char* name;
    const char* caption;
    UINT style;
    int exitStatus;
};

// The failure statuses are the message identifier less 1980, so that a status names its
// message at a glance (20 for 2000, 31 for 2011).
inline constexpr std::array<UpdateOutcome, 11> kUpdateOutcomes = {{
    {kMessageSuccess, "updated", kCaptionSuccess, MB_ICONWARNING, 0},
    {kMessageAlreadyUpToDate, "already-up-to-date", kCaptionVersionCheck, MB_ICONINFORMATION, 1},
    {kMessageNoPrinter, "no-printer", kCaptionError, MB_ICONWARNING, 20},
    {kMessageTwoOrMorePrinters, "two-or-more-printers", kCaptionError, MB_ICONWARNING, 21},
    {kMessagePrinting, "printing", kCaptionError, MB_ICONWARNING, 22},
    {kMessagePrinterError, "printer-error", kCaptionError, MB_ICONWARNING, 23},
    {kMessageVersionReadFailed, "version-read-failed", kCaptionError, MB_ICONWARNING, 24},
    {kMessageTimeOut, "time-out", kCaptionError, MB_ICONWARNING, 27},
    {kMessageFailed, "failed", kCaptionError, MB_ICONWARNING, 28},
    {kMessageMenuShown, "menu-shown", kCaptionError, MB_ICONWARNING, 31},
    {0, "image-missing", "", 0, 70},
}};

// The row of that message, or null when no update ends with it.
constexpr const UpdateOutcome* FindUpdateOutcome(UINT messageId) {
    for (const UpdateOutcome& outcome : kUpdateOutcomes) {
        if (outcome.messageId == messageId) {
            return &outcome;
        }
    }
    return nullptr;
}
