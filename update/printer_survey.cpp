#include "update/printer_survey.h"

#include "protocol/status_query.h"
#include "update/version_read.h"
#include "usb/printer_port.h"

PrinterSurvey SurveyPrinter(CPrinterPort& port) {
    PrinterSurvey survey;
    // One query, not the update's wait: a busy printer is reported as busy.
    CStatusQuery query;
    PrinterStatus status;
    if (query.SendEwuCommand(port) && query.QueryStatus(port, status)) {
        survey.state = StateOfStatus(status);
    }
    LutVersionRecord record{};
    if (ReadPrinterVersions(port, nullptr, record) != VersionRead::Read) {
        return survey;
    }
    survey.firstName = record.Name(0);
    survey.updateNeeded = !IsUpToDate(record);
    return survey;
}
