// The list command: every attached printer on one line, with its identifier, its backend,
// whether it could be opened (and why not), its state from one status query, the first LUT
// name it holds and whether it needs the update. No data frame is written.
#pragma once

#include <cstdio>

class ConsoleOutput;

// The lines go to out; with json, one JSON object takes their place. Needs the device
// library bound with its identifiers and the process's clock in place. The result is the
// exit status: 0 when a printer was listed, that of message 2000 when none is attached.
int ListPrinters(bool json, std::FILE* out, ConsoleOutput& messages);
