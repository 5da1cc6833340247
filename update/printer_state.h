// What a status reply says of the printer, by the precedence the update checks it in: a busy
// printer is waited for, and of printing, an error and the menu only the first is told.
#pragma once

#include "protocol/lut_version_record.h"

enum class PrinterState { Ready, Busy, Printing, InError, Menu };

PrinterState StateOfStatus(const PrinterStatus& status);

// The name scripts know the state by: ready, busy, printing, error, menu.
const char* PrinterStateName(PrinterState state);
