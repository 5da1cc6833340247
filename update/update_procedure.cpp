// One press of Download: the checks that the printer can take the update, the transfer and
// verification, and the one message that says how it ended.
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "protocol/frame_names.h"
#include "protocol/status_query.h"
#include "update/lut_update.h"
#include "update/printer_state.h"
#include "update/update_messages.h"
#include "update/update_timing.h"
#include "update/version_read.h"
#include "usb/port_diagnosis.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"

namespace {

// When an entry of this name is in the current directory, a printer that is printing, in
// error or showing its menu is updated all the same (for the maker's sales staff).
constexpr const char* kSalesMarker = "Sales.txt";

// Tells the host of each transfer on the connection, named by what it carries, and notes
// when the printer has been written.
class FrameTracer final : public PortTrafficObserver {
  public:
    FrameTracer(UpdateHost& host, const bool& writing, bool& written)
        : host(host), writing(writing), written(written) {}

    void Transferred(bool toPrinter, const void* buffer, DWORD requested, DWORD moved,
                     DWORD milliseconds) override {
        // Once writing has begun only data frames go to the printer. A frame that went out
        // only in part has written to the printer all the same; one that moved no byte has
        // not.
        if (writing && toPrinter && moved > 0) {
            written = true;
        }
        FrameTrace trace;
        trace.toPrinter = toPrinter;
        trace.name = toPrinter ? RequestName({static_cast<const BYTE*>(buffer), requested})
                               : ReplyName(requested);
        trace.requested = requested;
        trace.moved = moved;
        trace.milliseconds = milliseconds;
        host.FrameMoved(trace);
    }

  private:
    UpdateHost& host;
    const bool& writing;
    bool& written;
};

}  // namespace

CLutUpdate::CLutUpdate(UpdateHost& host) : host(host) {}

CLutUpdate::~CLutUpdate() = default;

void CLutUpdate::Initialise() {
    versionTable.Init();
    afterVersion = GetExpectedName(0);
}

void CLutUpdate::ShowMessage(UINT id, EndingCause cause) {
    const std::string reason = EndingReasonText(cause, endingValues);
    // A printer that another update or program holds is not reached either, but it may be
    // in the middle of a write: its message says to wait rather than to power it off and on,
    // as that of a printer not found does.
    if (cause == EndingCause::PrinterNotReached &&
        LastPortDiagnosis().reason == PortReason::InUse) {
        id = kMessageInUse;
    }
    report.messageId = id;
    report.detail = reason;
    EndAs(EndingOfMessage(id));
    if (!reason.empty()) {
        host.ShowReason(reason);
    }
    host.ShowMessage(id);
}

void CLutUpdate::EndAs(RunEnding ending) {
    report.ending = ending;
    // The report keeps the name once it was read, whatever the ending: it is what the
    // printer held. The window's Before field empties on a failure all the same.
    report.before.reset();
    if (!beforeVersion.empty()) {
        report.before = beforeVersion;
    }
    report.after.reset();
    if (afterReadBack) {
        report.after = afterVersion;
    }
}

void CLutUpdate::ShowVersions() {
    host.ShowVersions(beforeVersion, afterVersion);
}

UINT CLutUpdate::Download() {
    return Press(&CLutUpdate::RunUpdate);
}

UINT CLutUpdate::Check() {
    return Press(&CLutUpdate::RunCheck);
}

UINT CLutUpdate::Press(Steps steps) {
    report = UpdateReport{};
    endingValues = EndingValues{};
    host.PressStarted();
    PressState press;
    beforeVersion.clear();
    afterVersion = GetExpectedName(0);
    afterReadBack = false;
    installedVersions = LutVersionRecord{};
    ShowVersions();

    // The connection lives until the very end, after the host has been told the press ended.
    CPrinterPort port;
    FrameTracer tracer(host, press.writing, report.written);
    port.trafficObserver = &tracer;
    if (!(this->*steps)(port, press)) {
        FailurePath(press);
    }
    CommonEnd();
    return report.messageId;
}

bool CLutUpdate::RunCheck(CPrinterPort& port, PressState& press) {
    if (!CheckPrinterCount(port) || !OpenAndCheckPrinter(port, press.clearBefore)) {
        return false;
    }
    EndAs(RunEnding::UpdateNeeded);
    return true;
}

bool CLutUpdate::OpenAndCheckPrinter(CPrinterPort& port, bool& clearBefore) {
    if (!port.Open()) {
        ShowMessage(kMessageNoPrinter, EndingCause::PrinterNotReached);
        return false;
    }
    if (std::string id = PrinterDirectory::FirstId(); !id.empty()) {
        report.printer = std::move(id);
    }
    const bool evaluateFlags = !FileExists(kSalesMarker);
    if (!evaluateFlags) {
        host.PrinterStateNotChecked(kSalesMarker);
    }
    return CheckPrinterStatus(port, evaluateFlags) && CheckInstalledVersions(port, clearBefore);
}

bool CLutUpdate::LoadLutImage(PressState& press) const {
    if (!press.lutImage.Load()) {
        return false;
    }
    press.transferBudget = static_cast<DWORD>(versionTable.transferBudgetSec) * 1000;
    return true;
}

bool CLutUpdate::RunUpdate(CPrinterPort& port, PressState& press) {
    if (!CheckPrinterCount(port)) {
        return false;
    }
    if (!LoadLutImage(press)) {
        // Nothing the user could act on: the press ends without a message.
        EndAs(RunEnding::ImageMissing);
        return false;
    }
    if (!OpenAndCheckPrinter(port, press.clearBefore)) {
        return false;
    }

    std::unique_ptr<UpdateProgress> progress = host.OpenProgress(kProgressTitleId);
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetPos(0);
    }
    // The budget counts from here: opening the progress window does not count against it.
    press.transferStart = GetTickCount();
    if (progress) {
        progress->StartClock(press.transferStart, press.transferBudget);
    }
    const bool transferred = TransferSegments(port, progress.get(), press);
    press.lutImage.Free();
    if (!transferred) {
        return false;
    }
    const bool verified = VerifyVersions(port, progress.get());
    if (verified) {
        if (progress) {
            progress->SetPos(100);
        }
        // Long enough for the user to see the bar full before the window goes.
        Sleep(kFullBarPauseMs);
    }
    progress.reset();
    if (!verified) {
        return false;
    }
    ShowMessage(kMessageSuccess);
    return true;
}

void CLutUpdate::FailurePath(PressState& press) {
    press.lutImage.Free();
    if (press.clearBefore) {
        beforeVersion.clear();
    }
    ShowVersions();
}

void CLutUpdate::CommonEnd() {
    host.PressEnded();
}

bool CLutUpdate::CheckPrinterCount(CPrinterPort& port) {
    const std::int32_t count = port.CountPrinters();
    // The count stops at the first printer that does not open, so a printer that another run
    // holds makes it 0 or 1 or more depending on where it is counted. With two or more
    // attached, the advice to leave only one connected could have the user unplug that
    // printer in the middle of a write: whatever the count, the run says to wait instead, as
    // for the one printer held.
    if (PrinterDirectory::Holds holds = PrinterDirectory::HeldPrinters();
        holds.attached >= 2 && !holds.held.empty()) {
        endingValues.count = static_cast<std::int32_t>(holds.attached);
        endingValues.printers = std::move(holds.held);
        ShowMessage(kMessageInUse, EndingCause::PrinterHeldAmongOthers);
        return false;
    }
    if (count == 1) {
        return true;
    }
    endingValues.count = count;
    if (count <= 0) {
        ShowMessage(kMessageNoPrinter, EndingCause::PrinterNotReached);
    } else {
        ShowMessage(kMessageTwoOrMorePrinters, EndingCause::TwoOrMorePrinters);
    }
    return false;
}

bool CLutUpdate::CheckPrinterStatus(CPrinterPort& port, bool evaluateFlags) {
    PrinterStatus status;
    std::int32_t result = kPollReady;
    const DWORD limit = static_cast<DWORD>(versionTable.statusWaitSec) * 1000;
    {
        CStatusQuery query;
        result = query.PollStatus(port, status, limit, [this](DWORD elapsed, DWORD wait) {
            host.WaitingForPrinter(elapsed, wait);
        });
    }
    if (result != kPollReady) {
        endingValues.seconds = limit / 1000;
        ShowMessage(kMessageFailed, result == kPollStillBusy   ? EndingCause::PrinterStayedBusy
                                    : result == kQueryBadReply ? EndingCause::StatusNotUnderstood
                                                               : EndingCause::StatusNotAnswered);
        return false;
    }
    if (!evaluateFlags) {
        return true;
    }
    // One message only, even when several states hold at once.
    endingValues.code = static_cast<DWORD>(status.error);
    switch (StateOfStatus(status)) {
        case PrinterState::Printing:
            ShowMessage(kMessagePrinting, EndingCause::Printing);
            return false;
        case PrinterState::InError:
            ShowMessage(kMessagePrinterError, EndingCause::PrinterError);
            return false;
        case PrinterState::Menu:
            ShowMessage(kMessageMenuShown, EndingCause::MenuShown);
            return false;
        case PrinterState::Ready:
        case PrinterState::Busy:
            // The poll has waited until the printer was no longer busy.
            return true;
    }
    return true;
}

bool CLutUpdate::AskVersions(CPrinterPort& port, UpdateProgress* progress, UINT notSentMessage,
                             LutVersionRecord& record) {
    switch (ReadPrinterVersions(port, progress, record)) {
        case VersionRead::Read:
            return true;
        case VersionRead::RequestNotWritten:
            ShowMessage(notSentMessage, progress != nullptr
                                            ? EndingCause::VerificationRequestNotWritten
                                            : EndingCause::VersionRequestNotWritten);
            return false;
        case VersionRead::ReplyMissing:
            ShowMessage(kMessageVersionReadFailed, EndingCause::VersionReplyMissing);
            return false;
        case VersionRead::ReplyNotUnderstood:
            ShowMessage(kMessageVersionReadFailed, EndingCause::VersionReplyNotUnderstood);
            return false;
    }
    return false;
}

bool CLutUpdate::CheckInstalledVersions(CPrinterPort& port, bool& clearBefore) {
    LutVersionRecord record{};
    if (!AskVersions(port, nullptr, kMessageVersionReadFailed, record)) {
        return false;
    }
    installedVersions = record;
    beforeVersion = record.Name(0);
    ShowVersions();
    if (!IsUpToDate(record)) {
        return true;
    }
    // The name just read stays in Before: it is the answer to the user's question.
    clearBefore = false;
    ShowMessage(kMessageAlreadyUpToDate);
    return false;
}
