// Why an update ended as it did, in one line beside the message that ended it: the window's
// boxes keep their texts, and this line says what the box cannot (which step failed, what the
// printer said, what to do). Every reason the update itself can give is one row of the table
// below; a printer that could not be reached is the device library's to explain.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/types.h"

enum class EndingCause {
    None,
    // The count came up empty or the open failed: the device library says why.
    PrinterNotReached,
    TwoOrMorePrinters,
    // Two or more printers are attached and another update or program holds one of them.
    PrinterHeldAmongOthers,
    PrinterStayedBusy,
    StatusNotAnswered,
    StatusNotUnderstood,
    Printing,
    PrinterError,
    MenuShown,
    VersionRequestNotWritten,
    VersionReplyMissing,
    VersionReplyNotUnderstood,
    // The first data frame went nowhere: no byte of it reached the printer.
    FirstDataFrameNotSent,
    DataFrameNotWritten,
    TransferOutOfTime,
    VerificationRequestNotWritten,
    VersionsNotTaken,
};

// The values a reason may name: {count}, {seconds}, {code}, {segment}, {name} and {printers}
// in its text.
struct EndingValues {
    std::int32_t count = 0;
    DWORD seconds = 0;
    DWORD code = 0;
    int segment = 0;
    std::string name;
    // Printer identifiers, named one after the other.
    std::vector<std::string> printers;
};

struct EndingReason {
    EndingCause cause;
    // Empty for the causes that the device library explains, and for None.
    const char* text;
    // Where the console program has ways of its own to act on it: the reason it gives in
    // place of text. Null when both programs say the same.
    const char* consoleText = nullptr;
};

// Which program the reason is for: the window has none of the console's options.
enum class ReasonReader { Window, Console };

inline constexpr std::array<EndingReason, 18> kEndingReasons = {{
    {EndingCause::None, ""},
    {EndingCause::PrinterNotReached, ""},
    {EndingCause::TwoOrMorePrinters,
     "{count} printers of the model are attached; leave only the one to update connected "
     "and try again.",
     "{count} printers of the model are attached; name the one to take with --device ID "
     "(list shows their identifiers), or take them all with --all."},
    // Unplugging a printer, as for two or more, could cut off the one being written.
    {EndingCause::PrinterHeldAmongOthers,
     "{count} printers of the model are attached, and another update or program holds "
     "{printers}, which may be in the middle of a write; do not power off or disconnect any "
     "printer: wait for that update to finish and try again.",
     "{count} printers of the model are attached, and another update or program holds "
     "{printers}, which may be in the middle of a write; do not power off or disconnect any "
     "printer: wait for that update to finish and run again, or name the printer to update "
     "with --device ID (list shows their identifiers)."},
    {EndingCause::PrinterStayedBusy,
     "The printer stayed busy for {seconds} s, the longest the update waits for it to become "
     "ready; let it finish what it is doing and try again."},
    {EndingCause::StatusNotAnswered,
     "No complete reply to the status request came from the printer; turn it off and on and "
     "try again."},
    {EndingCause::StatusNotUnderstood,
     "The printer's reply to the status request was not understood (it does not begin as a "
     "reply does)."},
    {EndingCause::Printing,
     "The printer reports that it is printing; wait until it has finished and try again."},
    {EndingCause::PrinterError,
     "The printer reports error code {code}; clear the error on the printer and try again."},
    {EndingCause::MenuShown,
     "The printer is showing its menu; leave the menu on the printer's panel and try again."},
    {EndingCause::VersionRequestNotWritten,
     "The version request could not be written to the printer."},
    {EndingCause::VersionReplyMissing,
     "No complete reply to the version request came from the printer."},
    {EndingCause::VersionReplyNotUnderstood,
     "The printer's reply to the version request was not understood (it does not begin as a "
     "reply does)."},
    {EndingCause::FirstDataFrameNotSent,
     "The data frame of segment {segment} could not be written to the printer, which took no "
     "byte of it and holds its tables as they were; run the update again."},
    {EndingCause::DataFrameNotWritten,
     "The data frame of segment {segment} could not be written to the printer, which may now "
     "hold only part of the new tables; run the update again."},
    {EndingCause::TransferOutOfTime,
     "The transfer took longer than its {seconds} s; run the update again."},
    {EndingCause::VerificationRequestNotWritten,
     "The version request after the transfer could not be written to the printer, which may "
     "now hold only part of the new tables; run the update again."},
    {EndingCause::VersionsNotTaken,
     "After the transfer the printer holds {name} in segment {segment}, not the version sent; "
     "run the update again."},
}};

// The line for that cause, its values put in; the device library's own explanation for the
// printer that could not be reached; empty when there is nothing to say.
std::string EndingReasonText(EndingCause cause, const EndingValues& values,
                             ReasonReader reader = ReasonReader::Window);
