// A look at one open printer without updating it: its state from one status query (no
// waiting for it to stop being busy) and the versions it holds, against those the update
// installs. It writes no data frame.
#pragma once

#include <optional>
#include <string>

#include "update/printer_state.h"

class CPrinterPort;

struct PrinterSurvey {
    // None when the status query failed.
    std::optional<PrinterState> state;
    // The first name held and whether the update would change what the printer holds; none
    // when the versions could not be read.
    std::optional<std::string> firstName;
    std::optional<bool> updateNeeded;
};

// The EWU command and one status query, then the versions read as the update reads them (on
// the process's clock).
PrinterSurvey SurveyPrinter(CPrinterPort& port);
