// The list command: every attached printer on one line, with its identifier, its backend,
// whether it could be opened (and why not), its state from one status query, the first LUT
// name it holds and whether it needs the update. No data frame is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "update/printer_survey.h"

class ConsoleOutput;

struct ListedPrinter {
    std::string id;
    bool opened = false;
    // It could not be opened because another update or program holds it; it is left alone.
    bool inUse = false;
    PrinterSurvey survey;
    // Why it could not be opened, or what could not be read of it.
    std::string detail;
};

// Each printer attached, opened alone and asked once, the printers side by side, in the
// order of their identifiers. Needs the device library bound with its identifiers and the
// process's clock in place; leaves no printer chosen.
std::vector<ListedPrinter> LookAtAttachedPrinters();
// How many printers are asked at once at most: a thread and a connection each.
inline constexpr std::size_t kPrintersAskedAtOnce = 128;

// Why the device library finds no printer, in one line (a refused device root, an unknown
// backend, none attached); empty when it does not say.
std::string NoPrinterReason();

// Says on messages that no printer is attached, with the device library's reason when there is
// one.
void SayNoPrinterAttached(ConsoleOutput& messages, const std::string& reason);

// The line that says that what (a command, or an option of one) needs printer identifiers,
// which the device library bound does not give.
std::string NoIdentifiersLine(const std::string& what);

// A header line and the lines to out; with json, one JSON object in their place. The result is the
// exit status: 0 when a printer was listed, that of message 2000 (said in messages) when none.
int WritePrinterList(const std::vector<ListedPrinter>& printers, bool json, std::FILE* out,
                     ConsoleOutput& messages);
