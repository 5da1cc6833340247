// The data frame that carries one LUT segment to the printer.
#pragma once

#include "platform/system/types.h"

class CPrinterPort;

// Sends one data frame: the header with the segment code, then length bytes from data, in
// one write. True only when the whole frame was written.
bool SendDataFrame(CPrinterPort& port, BYTE code, const BYTE* data, DWORD length);
