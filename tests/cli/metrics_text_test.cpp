// The metrics of the printers: the text exposition format's escapes, the series each printer
// gets, and its updates from the histories as the one reader of the history reads them.
#include "cli/metrics_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/metrics_command.h"
#include "platform/system/process_lock.h"
#include "tests/support/temporary_directory.h"
#include "update/update_history.h"

namespace {

namespace fs = std::filesystem;

TEST(MetricsText, EscapesLabelValuesAsTheFormatRequires) {
    const struct {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"virtual:kiosk-1", "virtual:kiosk-1"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {"a\nb", R"(a\nb)"},
        // UTF-8 text as it is, whatever its characters; the format needs no more.
        {"a\xE2\x80\xAE"
         "b\xC3\xA9\xF0\x9F\x96\xA8",
         "a\xE2\x80\xAE"
         "b\xC3\xA9\xF0\x9F\x96\xA8"},
        // A name from a printer need not be text: its bytes stay readable and valid UTF-8.
        {std::string("SL\xFF\x01", 4), R"(SL\\xFF\\x01)"},
        // Cut short, overlong, a surrogate: no UTF-8.
        {"a\xE2\x80", R"(a\\xE2\\x80)"},
        {"\xC0\xAF", R"(\\xC0\\xAF)"},
        {"\xED\xA0\x80", R"(\\xED\\xA0\\x80)"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(EscapeLabelValue(entry.value), entry.escaped) << entry.value;
    }
}

TEST(MetricsText, GivesEachPrinterItsSeriesAndEachFamilyItsHelpAndTypeOnce) {
    PrinterMetrics updated{"usb:1-4.2:K\"7", "usb", "ready",
                           "SLTA7180",       false, LastUpdate{1797650263.75, "updated"},
                           1797650263.75,    {2, 0}};
    PrinterMetrics held{"virtual:held", "virtual",    "in-use",     std::nullopt,
                        std::nullopt,   std::nullopt, std::nullopt, {}};
    const std::string text = MetricsText({updated, held});

    for (const char* series : {
             "hlr7300_printers 2\n",
             "hlr7300_printer_info{id=\"usb:1-4.2:K\\\"7\",backend=\"usb\",lut=\"SLTA7180\"} 1\n",
             "hlr7300_printer_info{id=\"virtual:held\",backend=\"virtual\",lut=\"\"} 1\n",
             "hlr7300_printer_state{id=\"virtual:held\",state=\"in-use\"} 1\n",
             "hlr7300_printer_state{id=\"virtual:held\",state=\"ready\"} 0\n",
             "hlr7300_printer_update_needed{id=\"usb:1-4.2:K\\\"7\"} 0\n",
             "hlr7300_printer_last_update_timestamp_seconds{id=\"usb:1-4.2:K\\\"7\"} "
             "1797650263.750\n",
             "hlr7300_printer_last_update_outcome{id=\"usb:1-4.2:K\\\"7\",outcome=\"updated\"} 1\n",
             "hlr7300_printer_last_success_timestamp_seconds{id=\"usb:1-4.2:K\\\"7\"} "
             "1797650263.750\n",
             "hlr7300_printer_refused_updates{id=\"usb:1-4.2:K\\\"7\",outcome=\"in-use\"} 2\n",
             "hlr7300_printer_refused_updates{id=\"usb:1-4.2:K\\\"7\",outcome=\"printing\"} 0\n",
             // Refusals are counted also before any, so that an increase shows from nothing.
             "hlr7300_printer_refused_updates{id=\"virtual:held\",outcome=\"in-use\"} 0\n",
         }) {
        EXPECT_NE(text.find(series), std::string::npos) << series << text;
    }
    // What is not known of the held printer is left out, not made up.
    for (const char* family :
         {"hlr7300_printer_update_needed{id=\"virtual:held\"",
          "hlr7300_printer_last_update_timestamp_seconds{id=\"virtual:held\"",
          "hlr7300_printer_last_update_outcome{id=\"virtual:held\"",
          "hlr7300_printer_last_success_timestamp_seconds{id=\"virtual:held\""}) {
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
          "hlr7300_printer_last_update_outcome", "hlr7300_printer_last_success_timestamp_seconds",
          "hlr7300_printer_refused_updates"}) {
        const std::string help = std::string("# HELP ") + family + " ";
        const std::string type = std::string("# TYPE ") + family + " gauge\n";
        EXPECT_NE(text.find(help), std::string::npos) << family;
        EXPECT_EQ(text.find(help), text.rfind(help)) << family;
        EXPECT_NE(text.find(type), std::string::npos) << family;
    }
}

// Every outcome and state the metrics label with is a row of the table of endings, spelt as
// it is there, or a state of a printer that no ending names.
TEST(MetricsText, LabelsWithTheNamesOfTheTableOfEndings) {
    for (const RunEnding refused : kRefusedEndings) {
        EXPECT_FALSE(RowOf(refused).mayHaveWritten) << RowOf(refused).name;
    }
    for (const std::string_view state : kMetricStates) {
        const bool ownState = state == "ready" || state == "busy" || state == "error" ||
                              state == "menu" || state == "unreachable" || state == "unknown";
        EXPECT_TRUE(ownState || FindRowNamed(state) != nullptr) << state;
        EXPECT_EQ(state.find('_'), std::string_view::npos) << state;
    }
}

TEST(MetricsText, NoPrinterIsACountOfNone) {
    const std::string text = MetricsText({});
    EXPECT_NE(text.find("\nhlr7300_printers 0\n"), std::string::npos) << text;
    // Without a brace there is no labelled series at all, so only the count carries a value.
    EXPECT_EQ(text.find("{"), std::string::npos) << text;
}

// Builds a printer as a listing would give it. With no name, updateNeeded stays unset; with one,
// it is true for anything but SLTA7180, so SLTA7170 needs an update.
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

// A history in a directory of the test's own, read by the one reader of the history.
class MetricsOfHistory : public ::testing::Test {
  protected:
    std::vector<PrinterMetrics> Read(const std::vector<ListedPrinter>& printers,
                                     const std::vector<std::string>& lines) {
        {
            std::ofstream file(historyPath);
            for (const std::string& line : lines) {
                file << line << '\n';
            }
        }
        std::vector<PrinterMetrics> metrics = MetricsOfPrinters(printers);
        HistoryReader reader({{historyPath.string(), LogOwner::Caller}}, nullptr);
        std::vector<std::string> problems;
        EXPECT_TRUE(reader.Open(problems)) << problems.front();
        PrinterUpdates updates(metrics);
        EXPECT_EQ(reader.Pass(updates, nullptr), 0);
        return metrics;
    }

    TemporaryDirectory scratch{"metrics-history"};
    fs::path historyPath = scratch.Path() / "history.jsonl";
};

TEST_F(MetricsOfHistory, TellsEachStateAndTakesTheLastUpdateOfEachPrinter) {
    const std::vector<ListedPrinter> printers = {
        Listed("usb:1-4.2:KV0042", true, false, PrinterState::Printing, "SLTA7170"),
        Listed("virtual:held", false, true, std::nullopt),
        Listed("virtual:denied", false, false, std::nullopt),
        Listed("virtual:mute", true, false, std::nullopt),
        Listed("virtual:menu", true, false, PrinterState::Menu, "SLTA7180"),
    };
    const std::vector<std::string> history = {
        R"({"time":"2026-12-18T10:00:00.000Z","command":"update","id":"usb:1-4.2","outcome":"time-out"})",
        R"({"time":"2026-12-18T11:00:00.500Z","command":"update","id":"usb:1-4.2:KV0042","outcome":"updated"})",
        // A check is no update; a torn line and one without a time are no entries.
        R"({"time":"2026-12-18T12:00:00.000Z","command":"check","id":"usb:1-4.2","outcome":"up-to-date"})",
        R"({"time":"2026-12-18T13:00:00.000Z","command":"upd)",
        R"({"command":"update","id":"virtual:menu","outcome":"updated"})",
        R"({"time":"2026-12-18T09:00:00.000Z","command":"update","id":"virtual:elsewhere","outcome":"updated"})",
        // Refused attempts are counted apart and are never the last update.
        R"({"time":"2026-12-18T14:00:00.000Z","command":"update","id":"usb:1-4.2","outcome":"printing"})",
        R"({"time":"2026-12-18T15:00:00.000Z","command":"update","id":"usb:1-4.2","outcome":"in-use"})",
        R"({"time":"2026-12-18T16:00:00.000Z","command":"update","id":"usb:1-4.2","outcome":"in-use"})",
        R"({"time":"2026-12-18T09:00:00.000Z","command":"update","id":"virtual:held","outcome":"in-use"})",
        // An earlier release's name for a stop before writing reads as today's.
        R"({"time":"2026-12-18T08:00:00.000Z","command":"update","id":"virtual:denied","outcome":"interrupted"})",
    };
    const std::vector<PrinterMetrics> metrics = Read(printers, history);
    ASSERT_EQ(metrics.size(), printers.size());
    const char* states[] = {"printing", "in-use", "unreachable", "unknown", "menu"};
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
    EXPECT_EQ(metrics[0].lastSuccessTime, 1797591600.5);
    EXPECT_EQ(metrics[0].refused, (std::array<int, 2>{2, 1}));
    EXPECT_FALSE(metrics[1].lastUpdate);
    EXPECT_EQ(metrics[1].refused, (std::array<int, 2>{1, 0}));
    ASSERT_TRUE(metrics[2].lastUpdate);
    EXPECT_EQ(metrics[2].lastUpdate->outcome, "stopped-before-writing");
    EXPECT_FALSE(metrics[2].lastSuccessTime);
    EXPECT_FALSE(metrics[4].lastUpdate);
}

// A start with no end after it is running while its run holds its lock, and went away while
// writing once it does not; a later ended run of the printer is its last update all the same.
TEST_F(MetricsOfHistory, TellsARunStillGoingFromOneThatWentAwayByItsLock) {
    const std::vector<ListedPrinter> printers = {
        Listed("virtual:torn", true, false, PrinterState::Ready, "SLTA7170"),
        Listed("virtual:ended", true, false, PrinterState::Ready, "SLTA7180"),
        Listed("virtual:going", true, false, PrinterState::Ready, "SLTA7170"),
    };
    const std::vector<std::string> history = {
        R"({"time":"2026-12-18T10:00:00.000Z","event":"ended","run":"a1","program":"cli","command":"update","id":"virtual:torn","outcome":"updated"})",
        R"({"time":"2026-12-18T10:00:00.000Z","event":"ended","run":"a2","program":"cli","command":"update","id":"virtual:ended","outcome":"updated"})",
        R"({"time":"2026-12-18T11:00:00.250Z","event":"started","run":"a3","program":"cli","command":"update","id":"virtual:torn","outcome":null})",
        R"({"time":"2026-12-18T11:00:00.000Z","event":"started","run":"a4","program":"cli","command":"update","id":"virtual:ended","outcome":null})",
        R"({"time":"2026-12-18T11:30:00.000Z","event":"started","run":"a5","program":"cli","command":"update","id":"virtual:going","outcome":null})",
        // The same run of another printer is not this run's end.
        R"({"time":"2026-12-18T11:00:05.000Z","event":"ended","run":"a3","program":"cli","command":"update","id":"virtual:ended","outcome":"printing"})",
        R"({"time":"2026-12-18T11:00:09.000Z","event":"ended","run":"a4","program":"cli","command":"update","id":"virtual:ended","outcome":"time-out"})",
    };
    // The run that went away left its lock file behind; the one still going holds its own.
    const std::string runs = RunLockDirectory(historyPath.string());
    ProcessLock left;
    std::string error;
    ASSERT_TRUE(left.Take(runs, "a3", error)) << error;
    ASSERT_TRUE(fs::copy_file(fs::path(runs) / "a3.lock", fs::path(runs) / "a3-copy.lock"));
    left.Release();
    fs::rename(fs::path(runs) / "a3-copy.lock", fs::path(runs) / "a3.lock");
    ProcessLock going;
    ASSERT_TRUE(going.Take(runs, "a5", error)) << error;

    std::vector<PrinterMetrics> metrics = Read(printers, history);
    ASSERT_EQ(metrics.size(), 3u);
    ASSERT_TRUE(metrics[0].lastUpdate);
    EXPECT_EQ(metrics[0].lastUpdate->outcome, "went-away-while-writing");
    EXPECT_DOUBLE_EQ(metrics[0].lastUpdate->time, 1797591600.25);
    ASSERT_TRUE(metrics[1].lastUpdate);
    EXPECT_EQ(metrics[1].lastUpdate->outcome, "time-out");
    EXPECT_DOUBLE_EQ(metrics[1].lastUpdate->time, 1797591609.0);
    ASSERT_TRUE(metrics[2].lastUpdate);
    EXPECT_EQ(metrics[2].lastUpdate->outcome, "running");
    // The lock that its run left is taken away by the reader; the one held stays.
    EXPECT_FALSE(fs::exists(fs::path(runs) / "a3.lock"));
    EXPECT_TRUE(fs::exists(fs::path(runs) / "a5.lock"));

    // Once the run still going has gone without its end, it went away while writing.
    going = ProcessLock();
    metrics = Read(printers, history);
    EXPECT_EQ(metrics[2].lastUpdate->outcome, "went-away-while-writing");
}

}  // namespace
