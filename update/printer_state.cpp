/*
 * Reduces the separate flags of a status reply to one state, the first nonzero flag deciding:
 * printing and error both set give Printing.
 */
#include "update/printer_state.h"

PrinterState StateOfStatus(const PrinterStatus& status) {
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
    // Reached only by a value outside the enumeration; the result is empty, not null.
    return "";
}
