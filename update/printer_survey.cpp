#include "update/printer_survey.h"

#include "platform/clock.h"
#include "protocol/status_query.h"
#include "update/lut_update.h"
#include "update/update_timing.h"
#include "usb/printer_port.h"

namespace {

// The survey shows nothing: its findings are its result.
class SilentHost final : public UpdateHost {
  public:
    void ShowMessage(UINT) override {}
    void ShowVersions(const std::string&, const std::string&) override {}
    void PressStarted() override {}
    void PressEnded() override {}
    std::unique_ptr<UpdateProgress> OpenProgress(UINT) override { return nullptr; }
};

// The state a status reply shows, by the same precedence as the update's checks.
PrinterState StateOf(const PrinterStatus& status) {
    if (status.busy != 0) {
        return PrinterState::Busy;
    }
    if (status.printing != 0) {
        return PrinterState::Printing;
    }
    if (status.error != 0) {
        return PrinterState::InError;
    }
    if (status.menu != 0) {
        return PrinterState::Menu;
    }
    return PrinterState::Ready;
}

}  // namespace

const char* PrinterStateName(PrinterState state) {
    switch (state) {
        case PrinterState::Ready:
            return "ready";
        case PrinterState::Busy:
            return "busy";
        case PrinterState::Printing:
            return "printing";
        case PrinterState::InError:
            return "error";
        case PrinterState::Menu:
            return "menu";
    }
    return "";
}

PrinterSurvey SurveyPrinter(CPrinterPort& port) {
    PrinterSurvey survey;
    CStatusQuery query;
    PrinterStatus status;
    if (query.SendEwuCommand(port) && query.QueryStatus(port, status)) {
        survey.state = StateOf(status);
    }
    LutVersionRecord record{};
    if (!port.SendVersionRequest()) {
        return survey;
    }
    Sleep(kVersionReplyWaitMs);
    if (!port.ReadVersionReply(record)) {
        return survey;
    }
    SilentHost host;
    CLutUpdate update(host);
    update.Initialise();
    survey.firstName = record.Name(0);
    survey.updateNeeded = !update.IsUpToDate(record);
    return survey;
}
