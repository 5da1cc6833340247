// The metrics command: what list finds of each attached printer and the last update of each
// in the history, as Prometheus metrics, on standard output or in a file that a collector
// reads at any time.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/metrics_text.h"
#include "cli/printer_list.h"

class ConsoleOutput;

// The metrics of each printer listed, with its last update among the history's lines (lines
// that are no entry are passed over).
std::vector<PrinterMetrics> MetricsOfPrinters(const std::vector<ListedPrinter>& printers,
                                              const std::vector<std::string>& historyLines);

// The metrics of the printers, with the history of this user, to out, or with outputPath to
// that file: written under a temporary name in its directory and renamed into place, so that
// a reader finds the old file or the new one, whole. A history that cannot be read is said in
// messages and leaves the last updates out. The result is the exit status.
int WriteMetrics(const std::vector<ListedPrinter>& printers, const std::string& outputPath,
                 std::FILE* out, ConsoleOutput& messages);
