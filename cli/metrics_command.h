// The metrics command: what list finds of each attached printer and the updates of each in
// the histories, as Prometheus metrics, on standard output or in a file that a collector reads
// at any time.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/history_runs.h"
#include "cli/metrics_text.h"
#include "cli/printer_list.h"

class ConsoleOutput;

// The metrics of each printer listed, before the histories are read.
std::vector<PrinterMetrics> MetricsOfPrinters(const std::vector<ListedPrinter>& printers);

// A pass over the histories that gives each printer listed its last update, its last
// successful one and the updates it refused; a history's lines of other printers, of checks
// and without a time are passed over.
class PrinterUpdates : public HistoryVisitor {
  public:
    explicit PrinterUpdates(std::vector<PrinterMetrics>& metrics) : metrics(metrics) {}

    void Entry(const QJsonObject& entry, const std::string& line) override;
    void Unended(const QJsonObject& start, RunEnding state) override;

  private:
    // The update of an entry: false for one that is no update of a printer with a time.
    static bool UpdateOf(const QJsonObject& entry, std::string& id, double& time);
    void Take(const std::string& id, const LastUpdate& update);

    std::vector<PrinterMetrics>& metrics;
};

// The metrics of the printers with what the histories say of them.
struct PrinterMetricsRead {
    std::vector<PrinterMetrics> metrics;
    // Why a history was left out, and the lines that could not be read: for the user.
    std::vector<std::string> messages;
    bool historyUnreadable = false;
    // The signal that stopped the read, 0 when none did.
    int stoppingSignal = 0;
};

// Reads the user's history and those named, for the printers listed.
PrinterMetricsRead ReadPrinterMetrics(const std::vector<ListedPrinter>& printers,
                                      const std::vector<std::string>& historyFiles,
                                      const std::function<int()>& stopRequest);

// The metrics to out, or with outputPath to that file: written under a temporary name in its
// directory and renamed into place, so that a reader finds the old file or the new one,
// whole. The messages of the read go to messages. The result is the exit status: a history
// that could not be read leaves its updates out of what is written, and the status says so.
int WriteMetrics(const PrinterMetricsRead& read, const std::string& outputPath, std::FILE* out,
                 ConsoleOutput& messages);
