// The metrics of the printers: the text exposition format's escapes, the series each printer
// gets, and its last update from the history.
#include "cli/metrics_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/metrics_command.h"

namespace {

TEST(MetricsText, EscapesLabelValuesAsTheFormatRequires) {
    const struct {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"virtual:kiosk-1", "virtual:kiosk-1"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {"a\nb", R"(a\nb)"},
        // A name from a printer need not be text: its bytes stay readable and valid UTF-8.
        {std::string("SL\xFF\x01", 4), R"(SL\\xFF\\x01)"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(EscapeLabelValue(entry.value), entry.escaped) << entry.value;
    }
}

TEST(MetricsText, GivesEachPrinterItsSeriesAndEachFamilyItsHelpAndTypeOnce) {
    PrinterMetrics updated{"usb:1-4.2:K\"7", "usb", "ready",
                           "SLTA7180",       false, LastUpdate{1797650263.75, "updated"}};
    PrinterMetrics held{"virtual:held", "virtual",    "in_use",
                        std::nullopt,   std::nullopt, std::nullopt};
    const std::string text = MetricsText({updated, held});

    EXPECT_NE(text.find("hlr7300_printers 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("hlr7300_printer_info{id=\"usb:1-4.2:K\\\"7\",backend=\"usb\","
                        "lut=\"SLTA7180\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("hlr7300_printer_info{id=\"virtual:held\",backend=\"virtual\",lut=\"\"} 1\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("hlr7300_printer_state{id=\"virtual:held\",state=\"in_use\"} 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("hlr7300_printer_state{id=\"virtual:held\",state=\"ready\"} 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("hlr7300_printer_update_needed{id=\"usb:1-4.2:K\\\"7\"} 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("hlr7300_printer_last_update_timestamp_seconds{id=\"usb:1-4.2:K\\\"7\"} "
                        "1797650263.750\n"),
              std::string::npos);
    EXPECT_NE(text.find("hlr7300_printer_last_update_outcome{id=\"usb:1-4.2:K\\\"7\","
                        "outcome=\"updated\"} 1\n"),
              std::string::npos);
    // What is not known of the held printer is left out, not made up.
    for (const char* family : {"hlr7300_printer_update_needed{id=\"virtual:held\"",
                               "hlr7300_printer_last_update_timestamp_seconds{id=\"virtual:held\"",
                               "hlr7300_printer_last_update_outcome{id=\"virtual:held\""}) {
        EXPECT_EQ(text.find(family), std::string::npos) << family;
    }
    // One state series per state for each printer, exactly one of them 1.
    std::size_t states = 0;
    std::size_t inState = 0;
    for (std::size_t at = text.find("\nhlr7300_printer_state{id=\"usb"); at != std::string::npos;
         at = text.find("\nhlr7300_printer_state{id=\"usb", at + 1)) {
        ++states;
        inState += text.compare(text.find('}', at), 4, "} 1\n") == 0 ? 1 : 0;
    }
    EXPECT_EQ(states, std::size(kMetricStates));
    EXPECT_EQ(inState, 1u);
    for (const char* family :
         {"hlr7300_printers", "hlr7300_printer_info", "hlr7300_printer_state",
          "hlr7300_printer_update_needed", "hlr7300_printer_last_update_timestamp_seconds",
          "hlr7300_printer_last_update_outcome"}) {
        const std::string help = std::string("# HELP ") + family + " ";
        const std::string type = std::string("# TYPE ") + family + " gauge\n";
        EXPECT_NE(text.find(help), std::string::npos) << family;
        EXPECT_EQ(text.find(help), text.rfind(help)) << family;
        EXPECT_NE(text.find(type), std::string::npos) << family;
    }
}

TEST(MetricsText, NoPrinterIsACountOfNone) {
    const std::string text = MetricsText({});
    EXPECT_NE(text.find("\nhlr7300_printers 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("{"), std::string::npos) << text;
}

ListedPrinter Listed(const std::string& id, bool opened, bool inUse,
                     std::optional<PrinterState> state, std::optional<std::string> name = {}) {
    ListedPrinter printer;
    printer.id = id;
    printer.opened = opened;
    printer.inUse = inUse;
    printer.survey.state = state;
    printer.survey.firstName = name;
    if (name) {
        printer.survey.updateNeeded = *name != "SLTA7180";
    }
    return printer;
}

TEST(MetricsOfPrinters, TellsEachStateAndTakesTheLastUpdateOfEachPrinterFromTheHistory) {
    const std::vector<ListedPrinter> printers = {
        Listed("usb:1-4.2:KV0042", true, false, PrinterState::Printing, "SLTA7170"),
        Listed("virtual:held", false, true, std::nullopt),
        Listed("virtual:denied", false, false, std::nullopt),
        Listed("virtual:mute", true, false, std::nullopt),
        Listed("virtual:menu", true, false, PrinterState::Menu, "SLTA7180"),
    };
    const std::vector<std::string> history = {
        R"({"time":"2026-12-18T10:00:00.000Z","command":"update","id":"usb:1-4.2","outcome":"printing"})",
        R"({"time":"2026-12-18T11:00:00.500Z","command":"update","id":"usb:1-4.2:KV0042","outcome":"updated"})",
        // A check is no update; a torn line and one without a time are no entries.
        R"({"time":"2026-12-18T12:00:00.000Z","command":"check","id":"usb:1-4.2","outcome":"up-to-date"})",
        R"({"time":"2026-12-18T13:00:00.000Z","command":"upd)",
        R"({"command":"update","id":"virtual:menu","outcome":"updated"})",
        R"({"time":"2026-12-18T09:00:00.000Z","command":"update","id":"virtual:held","outcome":"in-use"})",
        R"({"time":"2026-12-18T09:00:00.000Z","command":"update","id":"virtual:elsewhere","outcome":"updated"})",
    };
    const std::vector<PrinterMetrics> metrics = MetricsOfPrinters(printers, history);
    ASSERT_EQ(metrics.size(), printers.size());
    const char* states[] = {"printing", "in_use", "unreachable", "unknown", "menu"};
    for (std::size_t index = 0; index < metrics.size(); ++index) {
        EXPECT_EQ(metrics[index].id, printers[index].id);
        EXPECT_EQ(metrics[index].state, states[index]) << metrics[index].id;
        EXPECT_EQ(metrics[index].lutHeld, printers[index].survey.firstName);
        EXPECT_EQ(metrics[index].updateNeeded, printers[index].survey.updateNeeded);
    }
    EXPECT_EQ(metrics[0].backend, "usb");
    ASSERT_TRUE(metrics[0].lastUpdate);
    EXPECT_EQ(metrics[0].lastUpdate->outcome, "updated");
    EXPECT_DOUBLE_EQ(metrics[0].lastUpdate->time, 1797591600.5);
    ASSERT_TRUE(metrics[1].lastUpdate);
    EXPECT_EQ(metrics[1].lastUpdate->outcome, "in-use");
    EXPECT_FALSE(metrics[2].lastUpdate);
    EXPECT_FALSE(metrics[4].lastUpdate);
}

TEST(MetricsOfPrinters, ShowsARunThatWentAwayWhileWritingAtItsStart) {
    const std::vector<ListedPrinter> printers = {
        Listed("virtual:torn", true, false, PrinterState::Ready, "SLTA7170"),
        Listed("virtual:ended", true, false, PrinterState::Ready, "SLTA7180"),
    };
    const std::vector<std::string> history = {
        R"({"time":"2026-12-18T10:00:00.000Z","event":"ended","run":"r1","program":"cli","command":"update","id":"virtual:torn","outcome":"updated"})",
        R"({"time":"2026-12-18T10:00:00.000Z","event":"ended","run":"r2","program":"cli","command":"update","id":"virtual:ended","outcome":"updated"})",
        R"({"time":"2026-12-18T11:00:00.250Z","event":"started","run":"r3","program":"cli","command":"update","id":"virtual:torn","outcome":null})",
        R"({"time":"2026-12-18T11:00:00.000Z","event":"started","run":"r4","program":"cli","command":"update","id":"virtual:ended","outcome":null})",
        // The same run of another printer is not this run's end.
        R"({"time":"2026-12-18T11:00:05.000Z","event":"ended","run":"r3","program":"cli","command":"update","id":"virtual:ended","outcome":"printing"})",
        R"({"time":"2026-12-18T11:00:09.000Z","event":"ended","run":"r4","program":"cli","command":"update","id":"virtual:ended","outcome":"time-out"})",
    };
    const std::vector<PrinterMetrics> metrics = MetricsOfPrinters(printers, history);
    ASSERT_EQ(metrics.size(), 2u);
    ASSERT_TRUE(metrics[0].lastUpdate);
    EXPECT_EQ(metrics[0].lastUpdate->outcome, "went-away-while-writing");
    EXPECT_DOUBLE_EQ(metrics[0].lastUpdate->time, 1797591600.25);
    ASSERT_TRUE(metrics[1].lastUpdate);
    EXPECT_EQ(metrics[1].lastUpdate->outcome, "time-out");
    EXPECT_DOUBLE_EQ(metrics[1].lastUpdate->time, 1797591609.0);
}

}  // namespace
