// The printers as metrics in the Prometheus text exposition format, for the node exporter's
// textfile collector: what was found of each printer and the last update of it that the
// history remembers. Only formatting; the printers are looked at elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/run_endings.h"

// The states a printer can be reported in: those of a status query, and those of a printer
// that could not be asked (in-use spelt as its ending is).
inline constexpr std::string_view kMetricStates[] = {
    "ready", "busy", "printing", "error", "menu", "in-use", "unreachable", "unknown",
};

// The endings of an update that the printer refused before anything was tried, to be tried
// again later: counted apart, never taken for its last update.
inline constexpr RunEnding kRefusedEndings[] = {RunEnding::InUse, RunEnding::Printing};

struct LastUpdate {
    // Seconds since the epoch, to the millisecond.
    double time = 0;
    // The name of its row in the table of endings: updated, time-out, running, ...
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
    // Its last update that the printer did not refuse, and the end of its last successful
    // one (seconds since the epoch).
    std::optional<LastUpdate> lastUpdate;
    std::optional<double> lastSuccessTime;
    // How many updates it refused, by the order of kRefusedEndings.
    std::array<int, std::size(kRefusedEndings)> refused{};
};

// A label value as the format has it: backslash, double quote and line feed escaped, UTF-8
// text as it is. Bytes that are no UTF-8, which a printer may give in its names, and control
// characters become the text \xNN, so that the file stays valid UTF-8 and readable.
std::string EscapeLabelValue(std::string_view value);

// Every metric with its HELP and TYPE lines, each family once, with a series per printer.
std::string MetricsText(const std::vector<PrinterMetrics>& printers);
