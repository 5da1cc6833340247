// The data frames of the LUT image, the version check after them, and the wait that shows
// progress while the printer prepares its reply.
#include "platform/system/clock.h"
#include "protocol/data_frame.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/update_messages.h"
#include "usb/printer_port.h"

namespace {

constexpr int kVerifiedPos = 99;

// The bytes of the image that the transfer sends.
constexpr DWORD SentImageBytes() {
    DWORD total = 0;
    for (const LutSegment& segment : kLutSegments) {
        total += segment.updated ? segment.length : 0;
    }
    return total;
}

}  // namespace

bool CLutUpdate::TransferSegments(CPrinterPort& port, UpdateProgress* progress, PressState& press) {
    if (progress != nullptr) {
        progress->SetMessage(kMessageUpdating);
    }
    DWORD sentBytes = 0;
    for (UINT index = 0; index < kLutSegments.size(); ++index) {
        const LutSegment& segment = kLutSegments[index];
        if (segment.updated) {
            if (sentBytes == 0) {
                if (!host.BeginWriting()) {
                    // A stop came before anything was written: the printer is left as it was.
                    EndAs(RunEnding::StoppedBeforeWriting);
                    return false;
                }
                if (!beforeVersion.empty()) {
                    report.before = beforeVersion;
                }
                host.WritingBegins(report);
                press.writing = true;
            }
            if (!SendDataFrame(port, SegmentCode(index), press.lutImage.Data() + segment.offset,
                               segment.length)) {
                endingValues.segment = static_cast<int>(index);
                // Whether any byte of a data frame went out tells which reason is true.
                ShowMessage(kMessageFailed, report.written ? EndingCause::DataFrameNotWritten
                                                           : EndingCause::FirstDataFrameNotSent);
                return false;
            }
            sentBytes += segment.length;
            if (progress != nullptr) {
                progress->DataSent(sentBytes, SentImageBytes());
            }
            // Unsigned 32-bit: a wrap of the tick counter since the start does no harm. A
            // frame that ends past the budget has been sent all the same; the transfer fails.
            const DWORD elapsed = GetTickCount() - press.transferStart;
            if (elapsed > press.transferBudget) {
                endingValues.seconds = press.transferBudget / 1000;
                ShowMessage(kMessageTimeOut, EndingCause::TransferOutOfTime);
                return false;
            }
        }
        if (progress != nullptr) {
            progress->AdvanceByTime();
        }
    }
    return true;
}

bool CLutUpdate::VerifyVersions(CPrinterPort& port, UpdateProgress* progress) {
    LutVersionRecord record{};
    // After frames have gone out, a request not written is a failed update, not a failed
    // version read.
    if (!AskVersions(port, progress, kMessageFailed, record)) {
        return false;
    }
    // After shows what the printer holds now, whether or not it is what was sent.
    afterVersion = record.Name(0);
    afterReadBack = true;
    ShowVersions();
    if (progress != nullptr) {
        progress->SetPos(kVerifiedPos);
    }
    if (IsUpToDate(record)) {
        return true;
    }
    for (UINT index = 0; index < kLutSegments.size(); ++index) {
        if (kLutSegments[index].updated &&
            record.Name(static_cast<int>(index)) != GetExpectedName(index)) {
            endingValues.segment = static_cast<int>(index);
            endingValues.name = record.Name(static_cast<int>(index));
            break;
        }
    }
    ShowMessage(kMessageFailed, EndingCause::VersionsNotTaken);
    return false;
}

void CLutUpdate::WaitWithProgress(DWORD milliseconds, UpdateProgress* progress, DWORD step) {
    if (progress == nullptr) {
        Sleep(milliseconds);
        return;
    }
    if (step == 0) {
        step = 100;
    }
    const DWORD count = milliseconds / step;
    for (DWORD i = 0; i < count; ++i) {
        Sleep(step);
        progress->AdvanceByTime();
        progress->VerificationWaited((i + 1) * step, milliseconds);
    }
}
