// The printers as metrics in the Prometheus text exposition format, for the node exporter's
// textfile collector: what was found of each printer and the last update of it that the
// history remembers. Only formatting; the printers are looked at elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The states a printer can be reported in: those of a status query, and those of a printer
// that could not be asked.
inline constexpr std::string_view kMetricStates[] = {
    "ready", "busy", "printing", "error", "menu", "in_use", "unreachable", "unknown",
};

struct LastUpdate {
    // Seconds since the epoch, to the millisecond.
    double time = 0;
    // As the history names it: updated, printing, ...
    std::string outcome;
};

struct PrinterMetrics {
    std::string id;
    std::string backend;
    // One of kMetricStates.
    std::string state;
    // None when its versions could not be read.
    std::optional<std::string> lutHeld;
    std::optional<bool> updateNeeded;
    std::optional<LastUpdate> lastUpdate;
};

// A label value as the format has it: backslash, double quote and line feed escaped. Bytes
// outside printable ASCII, which a printer may give in its names, become \xNN, so that the
// text stays valid UTF-8.
std::string EscapeLabelValue(std::string_view value);

// Every metric with its HELP and TYPE lines, each family once, with a series per printer.
std::string MetricsText(const std::vector<PrinterMetrics>& printers);
