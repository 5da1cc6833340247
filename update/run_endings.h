// Every way a run can end: the update's own endings (each by the catalogue message that ends
// it), and those of the console program around it. One row says what scripts know the ending
// by (its name and exit status), the message and how the window shows it, whether the run did
// what was asked, and whether the printer may have been written. The window, the console,
// its summaries and its --help read this one table.
#pragma once

#include <array>
#include <string_view>

#include "platform/system/message_box_style.h"
#include "platform/system/types.h"
#include "update/update_messages.h"

enum class RunEnding {
    // The update's endings.
    Updated,
    UpToDate,
    UpdateNeeded,
    NoPrinter,
    TwoOrMorePrinters,
    Printing,
    PrinterError,
    VersionReadFailed,
    TimeOut,
    Failed,
    MenuShown,
    ImageMissing,
    InUse,
    StoppedBeforeWriting,
    // Found by a reader, never the ending a run gives itself: a run that began to write and
    // has no end (its process went away), or a child of --all that ended without a summary
    // after its start.
    WentAwayWhileWriting,
    // Also found by a reader alone: a run that began to write and is still going.
    Running,
    // A printer of --all that a stop left before its run began: untouched.
    NotBegun,
    // --all as a whole, stopped by a signal after one of its printers was written, or may
    // have been: not the stop that left everything unchanged.
    StoppedAfterWriting,
    // The console program's own.
    LibraryNotFound,
    NoIdentifiers,
    Usage,
    HistoryUnreadable,
    OutputUnwritable,
};

// The status of a row that only readers find (a run still going, or gone), which no
// process ends with.
inline constexpr int kNoExitStatus = -1;

struct EndingRow {
    RunEnding ending;
    const char* name;
    // The status of update, and of every other command where checkExitStatus says the same.
    int exitStatus;
    // The status of check, where the same ending means something else to a script.
    int checkExitStatus;
    // 0: the ending has no catalogue message.
    UINT messageId;
    // How the window shows the message; empty and 0 where there is none.
    const char* caption;
    UINT style;
    // The run did what was asked of it: a script goes on.
    bool success;
    // A data frame may have gone out before this ending.
    bool mayHaveWritten;
    // What the user is to do about it, where the message or its reason does not say.
    const char* advice = "";
};

// The failure statuses of the update's messages are the message identifier less 1980, so
// that a status names its message at a glance (20 for 2000, 31 for 2011). A stop is
// 128 plus the signal's number, as a shell reports a program that a signal ended. The
// console's own statuses follow sysexits.
inline constexpr std::array<EndingRow, 23> kRunEndings = {{
    {RunEnding::Updated, "updated", 0, 0, kMessageSuccess, kCaptionSuccess, MB_ICONWARNING, true,
     true},
    // update says that nothing was done by its own status; check found what it hoped for.
    {RunEnding::UpToDate, "up-to-date", 1, 0, kMessageAlreadyUpToDate, kCaptionVersionCheck,
     MB_ICONINFORMATION, true, false},
    {RunEnding::UpdateNeeded, "update-needed", 2, 2, 0, "", 0, true, false},
    {RunEnding::NoPrinter, "no-printer", 20, 20, kMessageNoPrinter, kCaptionError, MB_ICONWARNING,
     false, false},
    {RunEnding::TwoOrMorePrinters, "two-or-more-printers", 21, 21, kMessageTwoOrMorePrinters,
     kCaptionError, MB_ICONWARNING, false, false},
    {RunEnding::Printing, "printing", 22, 22, kMessagePrinting, kCaptionError, MB_ICONWARNING,
     false, false},
    {RunEnding::PrinterError, "printer-error", 23, 23, kMessagePrinterError, kCaptionError,
     MB_ICONWARNING, false, false},
    // Also the read-back after the transfer.
    {RunEnding::VersionReadFailed, "version-read-failed", 24, 24, kMessageVersionReadFailed,
     kCaptionError, MB_ICONWARNING, false, true},
    {RunEnding::TimeOut, "time-out", 27, 27, kMessageTimeOut, kCaptionError, MB_ICONWARNING, false,
     true},
    {RunEnding::Failed, "failed", 28, 28, kMessageFailed, kCaptionError, MB_ICONWARNING, false,
     true},
    {RunEnding::MenuShown, "menu-shown", 31, 31, kMessageMenuShown, kCaptionError, MB_ICONWARNING,
     false, false},
    {RunEnding::ImageMissing, "image-missing", 70, 70, 0, "", 0, false, false},
    // Another update or program holds the printer, perhaps in the middle of a write: to be
    // tried again later. Not message 2000, which is otherwise the box of any printer that
    // cannot be opened: its advice to turn the printer off and on would cut a write short
    // and leave the printer half written. Its own text says not to power the printer off.
    {RunEnding::InUse, "in-use", 75, 75, kMessageInUse, kCaptionError, MB_ICONWARNING, false,
     false},
    // A stop asked before the first data frame: the printer is unchanged.
    {RunEnding::StoppedBeforeWriting, "stopped-before-writing", 128, 128, 0, "", 0, false, false,
     "the printer is unchanged; run the update again when it suits"},
    // Found by readers, so it has no status of its own; the process's, where one is known,
    // is told beside it.
    {RunEnding::WentAwayWhileWriting, "went-away-while-writing", kNoExitStatus, kNoExitStatus, 0,
     "", 0, false, true,
     "the printer may hold part of the new tables; do not power it off, and run the update "
     "again: it mends them"},
    // Not an ending: no status, no alarm.
    {RunEnding::Running, "running", kNoExitStatus, kNoExitStatus, 0, "", 0, false, true},
    // Found by --all alone, for the printers it never began; no process of theirs ran.
    {RunEnding::NotBegun, "not-begun", kNoExitStatus, kNoExitStatus, 0, "", 0, false, false,
     "the printer is unchanged; run the update again to take it too"},
    // Not 128 plus the signal, which says that nothing was written.
    {RunEnding::StoppedAfterWriting, "stopped-after-writing", 3, 3, 0, "", 0, false, true,
     "the printers begun were written or may have been; those not begun are unchanged; run "
     "the update again for them"},
    {RunEnding::LibraryNotFound, "library-not-found", 69, 69, 0, "", 0, false, false},
    // list, --device, --all with a device library that gives no printer identifiers.
    {RunEnding::NoIdentifiers, "no-identifiers", 78, 78, 0, "", 0, false, false},
    {RunEnding::Usage, "usage", 64, 64, 0, "", 0, false, false},
    {RunEnding::HistoryUnreadable, "history-unreadable", 66, 66, 0, "", 0, false, false},
    // The JSON summary or a text asked for on standard output could not be written; a run
    // has gone to its end all the same.
    {RunEnding::OutputUnwritable, "output-unwritable", 74, 74, 0, "", 0, false, false},
}};

constexpr bool IsFoundByReaders(const EndingRow& row) {
    return row.exitStatus == kNoExitStatus;
}

constexpr const EndingRow& RowOf(RunEnding ending) {
    for (const EndingRow& row : kRunEndings) {
        if (row.ending == ending) {
            return row;
        }
    }
    return kRunEndings.front();
}

// The update's ending for the message that ended it: the first row of that message, so that
// message 2000 is a printer not reached; Failed for a message no update ends with.
constexpr RunEnding EndingOfMessage(UINT messageId) {
    for (const EndingRow& row : kRunEndings) {
        if (row.messageId != 0 && row.messageId == messageId) {
            return row.ending;
        }
    }
    return RunEnding::Failed;
}

// The row of that message for the window's box; null when no run ends with it.
constexpr const EndingRow* FindRowOfMessage(UINT messageId) {
    for (const EndingRow& row : kRunEndings) {
        if (row.messageId != 0 && row.messageId == messageId) {
            return &row;
        }
    }
    return nullptr;
}

constexpr const EndingRow* FindRowNamed(std::string_view name) {
    for (const EndingRow& row : kRunEndings) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// Names that earlier releases wrote in the history for an ending that has another name now.
struct EarlierEndingName {
    const char* name;
    RunEnding ending;
};
inline constexpr std::array<EarlierEndingName, 1> kEarlierEndingNames = {{
    // Written only for a stop before the first data frame.
    {"interrupted", RunEnding::StoppedBeforeWriting},
}};

// The row of a name as any release wrote it: today's, or the one that an earlier name became.
constexpr const EndingRow* FindRowNamedInAnyRelease(std::string_view name) {
    if (const EndingRow* row = FindRowNamed(name)) {
        return row;
    }
    for (const EarlierEndingName& earlier : kEarlierEndingNames) {
        if (name == earlier.name) {
            return &RowOf(earlier.ending);
        }
    }
    return nullptr;
}

// The exit status of that ending for a command ("update", "check", ...); an interruption adds
// the signal's number.
constexpr int ExitStatusOf(RunEnding ending, std::string_view command, int signalNumber = 0) {
    const EndingRow& row = RowOf(ending);
    const int status = command == "check" ? row.checkExitStatus : row.exitStatus;
    return ending == RunEnding::StoppedBeforeWriting ? status + signalNumber : status;
}
