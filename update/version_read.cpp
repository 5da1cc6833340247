/*
 * Asks the printer for its version names over an open port, and separately compares a filled
 * version record with the names the update installs. ReadPrinterVersions sends the request, waits,
 * then reads the reply, and its result tells which step failed. IsUpToDate never touches the port:
 * it checks each compared segment of a record against ExpectedName, which draws on one shared
 * table.
 */
#include "update/version_read.h"

#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/lut_version_table.h"
#include "update/update_timing.h"
#include "usb/printer_port.h"

VersionRead ReadPrinterVersions(CPrinterPort& port, UpdateProgress* progress,
                                LutVersionRecord& record) {
    if (!port.SendVersionRequest()) {
        return VersionRead::RequestNotWritten;
    }
    CLutUpdate::WaitWithProgress(kVersionReplyWaitMs, progress, kVersionReplyWaitStepMs);
    // Cleared first, so that a reply that came whole but was not understood is told apart
    // from a read that failed.
    port.lastError = kPortOk;
    if (!port.ReadVersionReply(record)) {
        return port.lastError != kPortOk ? VersionRead::ReplyMissing
                                         : VersionRead::ReplyNotUnderstood;
    }
    return VersionRead::Read;
}

namespace {

const CLutVersionTable& ExpectedTable() {
    // Filled once, on the first call, and shared afterwards, so comparing a whole record does not
    // run Init again for each segment.
    static const CLutVersionTable table = [] {
        CLutVersionTable filled;
        filled.Init();
        return filled;
    }();
    return table;
}

}  // namespace

std::string ExpectedName(unsigned index) {
    if (index >= kLutSegments.size() || !kLutSegments[index].updated) {
        // The first of each group of seven is never handed out.
        return {};
    }
    const LutSegment& segment = kLutSegments[index];
    const CLutVersionTable& table = ExpectedTable();
    switch (segment.group) {
        case LutNameGroup::First:
            return table.GetFirstName();
        case LutNameGroup::FirstGroup:
            return table.GetFirstGroupName(segment.position);
        case LutNameGroup::SecondGroup:
            return table.GetSecondGroupName(segment.position);
    }
    return {};
}

bool IsUpToDate(const LutVersionRecord& record) {
    for (unsigned index = 0; index < kLutSegments.size(); ++index) {
        // Segments not marked updated are skipped: ExpectedName is empty for them, so any name the
        // printer reported there would count as a difference.
        if (kLutSegments[index].updated &&
            ExpectedName(index) != record.Name(static_cast<int>(index))) {
            return false;
        }
    }
    return true;
}
