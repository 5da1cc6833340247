// The console program's update and check of one printer, as a whole process against the
// printer emulator over real sockets: every ending the emulator can produce with its exit
// status and its text, the JSON summary and whether it says the printer was written, the
// check, a busy printer waited for, the reasons of failures, and interruptions before and
// during the transfer.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "tests/support/named_rows.h"
#include "update/run_endings.h"

using namespace std::chrono_literals;

namespace {

using named_rows::PrintTo;

// The percentages of the plain progress lines, in order.
std::vector<int> ProgressPercentages(const std::string& text) {
    std::vector<int> percentages;
    const std::string prefix = "Upgrade: ";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        percentages.push_back(std::atoi(text.c_str() + at + prefix.size()));
    }
    return percentages;
}

TEST_F(ConsoleProgram, UpdateInstallsThePackageAndReportsSuccess) {
    StartPrinter();
    const RunResult run = Run({"update"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    // The caption is not said again where the text begins with it.
    EXPECT_NE(run.err.find("\nSuccess!\nThis DATA was downloaded properly on printer.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Success!: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Before: SLTA7170\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("After:  SLTA7180\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Updating...\nDo not power off the printer.\n"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();

    // Piped, the progress is plain lines, one per move of ten or more and one at the end,
    // and it moves through the transfer: several percentages between 0 and 99, rising.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    const std::vector<int> shown = ProgressPercentages(run.err);
    ASSERT_GE(shown.size(), 6u) << run.err;
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << run.err;
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 99; }), 4)
        << run.err;
    // Before the first frame, the lines of the transfer; a data frame ends before 90%.
    EXPECT_LT(run.err.find("Upgrade: 0%"), run.err.find("Updating..."));

    // The printer now holds what the update installs: a check finds nothing to do, and a
    // second update ends with the up-to-date status.
    EXPECT_EQ(Run({"check"}).status, 0);
    const RunResult again = Run({"update"});
    EXPECT_EQ(again.status, RowOf(EndingOfMessage(kMessageAlreadyUpToDate)).exitStatus);
    EXPECT_NE(again.err.find("Version Check: DATA in the printer is the newest version.\n"),
              std::string::npos)
        << again.err;
}

struct Ending {
    const char* name;
    std::vector<std::string> emulatorOptions;
    int devices;  // 0: no printer at all
    UINT message;
    bool readsVersions;
};

const Ending kEndings[] = {
    {"NoPrinter", {}, 0, 2000, false},
    {"TwoPrinters", {}, 2, 2001, false},
    {"Printing", {"--printing"}, 1, 2002, false},
    {"PrinterError", {"--error", "5"}, 1, 2003, false},
    {"MenuShown", {"--menu"}, 1, 2011, false},
    {"StatusReplyWithWrongMagic", {"--bad-magic", "status"}, 1, 2008, false},
    {"VersionReplyWithWrongMagic", {"--bad-magic", "version"}, 1, 2004, false},
    {"AlreadyUpToDate", {"--up-to-date"}, 1, 2005, true},
    {"VerificationReplyWithWrongMagic", {"--bad-magic", "version:2"}, 1, 2004, true},
    {"VersionsUnchangedAfterTheTransfer", {"--ignore-frames"}, 1, 2008, true},
};

class ConsoleEnding : public ConsoleProgram, public ::testing::WithParamInterface<Ending> {};

TEST_P(ConsoleEnding, ExitsWithTheStatusOfItsMessageAndPrintsItsText) {
    const Ending& ending = GetParam();
    if (ending.devices > 0) {
        StartPrinter(ending.emulatorOptions, ending.devices);
    }
    const EndingRow* outcome = FindRowOfMessage(ending.message);
    ASSERT_NE(outcome, nullptr);

    const RunResult run = Run({"--json", "update"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, outcome->exitStatus) << run.err;
    const std::string text = LoadCatalogueText(ending.message);
    EXPECT_NE(run.err.find(std::string(outcome->caption) + ": " + text + "\n"), std::string::npos)
        << run.err;

    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["command"].toString(), "update");
    EXPECT_EQ(summary["outcome"].toString(), outcome->name);
    EXPECT_EQ(summary["exit_status"].toInt(), outcome->exitStatus);
    EXPECT_EQ(summary["message_id"].toInt(), static_cast<int>(ending.message));
    EXPECT_EQ(summary["message"].toString().toStdString(), text);
    EXPECT_TRUE(summary["elapsed_ms"].isDouble());
    // Before once the versions were read, whatever the ending, in the summary and the
    // history's end alike. Those that read the versions and went on wrote the printer.
    const bool upToDate = ending.message == kMessageAlreadyUpToDate;
    const char* held = upToDate ? "SLTA7180" : "SLTA7170";
    EXPECT_EQ(summary["before"].toString(), ending.readsVersions ? held : "") << run.out;
    EXPECT_EQ(summary["before"].isNull(), !ending.readsVersions) << run.out;
    const std::vector<QJsonObject> ends = HistoryEventsOf(HistoryEntriesUnder(state), "ended");
    if (ending.devices == 1) {
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]["before"], summary["before"]) << run.out;
    }
    EXPECT_EQ(summary["ok"].toBool(!upToDate), upToDate) << run.out;
    EXPECT_EQ(summary["written"].toBool(), ending.readsVersions && !upToDate) << run.out;
    if (std::string(ending.name) == "VersionsUnchangedAfterTheTransfer") {
        EXPECT_EQ(summary["after"].toString(), "SLTA7170");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEndingTheEmulatorCanProduce, ConsoleEnding,
                         ::testing::ValuesIn(kEndings), named_rows::RowName{});

TEST_F(ConsoleProgram, JsonSummaryOfASuccessfulUpdate) {
    StartPrinter();
    const RunResult run = Run({"update", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["outcome"].toString(), "updated");
    EXPECT_EQ(summary["message_id"].toInt(), 2024);
    EXPECT_EQ(summary["message"].toString(),
              "Success!\nThis DATA was downloaded properly on printer.");
    EXPECT_EQ(summary["before"].toString(), "SLTA7170");
    EXPECT_EQ(summary["after"].toString(), "SLTA7180");
    // A second for each version reply, and the pause on the full bar.
    EXPECT_GE(summary["elapsed_ms"].toInteger(), 2500);
}

// ---------------------------------------------------------------------------------------
// Whether the summary says the printer was written.

struct WrittenRow {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> arguments;
    bool written;
};

const WrittenRow kWrittenRows[] = {
    {"Updated", {}, {"--json", "update"}, true},
    {"BrokenAfterFiveDataFrames", {"--drop-pipe", "data:5"}, {"--json", "update"}, true},
    {"BrokenBeforeTheFirstDataFrame", {"--drop-pipe", "version:1"}, {"--json", "update"}, false},
    {"AlreadyUpToDate", {"--up-to-date"}, {"--json", "update"}, false},
    {"Printing", {"--printing"}, {"--json", "update"}, false},
    {"Check", {}, {"--json", "check"}, false},
    // With --all, each printer's entry says it.
    {"AllBrokenAfterFiveDataFrames",
     {"--drop-pipe", "data:5"},
     {"--json", "update", "--all"},
     true},
    {"AllAlreadyUpToDate", {"--up-to-date"}, {"--json", "update", "--all"}, false},
};

class ConsoleSummary : public ConsoleProgram, public ::testing::WithParamInterface<WrittenRow> {};

TEST_P(ConsoleSummary, SaysWhetherThePrinterWasWritten) {
    const WrittenRow& row = GetParam();
    StartPrinter(row.options);
    const RunResult run = Run(row.arguments);
    QJsonObject summary = ParseJson(run.out);
    if (summary.contains("results")) {
        ASSERT_EQ(summary["results"].toArray().size(), 1) << row.name << run.out;
        summary = summary["results"].toArray()[0].toObject();
    }
    EXPECT_EQ(summary["written"].toBool(!row.written), row.written) << row.name << run.out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleSummary, ::testing::ValuesIn(kWrittenRows),
                         named_rows::RowName{});

// ---------------------------------------------------------------------------------------
// The check.

TEST_F(ConsoleProgram, CheckOfAnOlderPrinterListsTheNamesAndWritesNoDataFrame) {
    StartPrinter();
    const RunResult run = Run({"check", "--json"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("      0  SLTA7170  SLTA7180  differs\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("      8  SLTCX261  (not compared)\n"), std::string::npos);
    EXPECT_NE(run.err.find("     14  SLTCX267  SLTCX277  differs\n"), std::string::npos);
    EXPECT_NE(run.err.find("An update is needed"), std::string::npos);

    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["command"].toString(), "check");
    EXPECT_EQ(summary["outcome"].toString(), "update-needed");
    EXPECT_TRUE(summary["update_needed"].toBool());
    EXPECT_TRUE(summary["message_id"].isNull());
    const QJsonArray segments = summary["segments"].toArray();
    ASSERT_EQ(segments.size(), 15);
    EXPECT_EQ(segments[2].toObject()["held"].toString(), "SLTBX262");
    EXPECT_EQ(segments[2].toObject()["expected"].toString(), "SLTBX272");
    EXPECT_TRUE(segments[1].toObject()["expected"].isNull());

    ASSERT_TRUE(emulator->WaitForOutput("version request"));
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos) << emulator->Output();
}

TEST_F(ConsoleProgram, CheckOfAnUpToDatePrinterHasNothingToDo) {
    StartPrinter({"--up-to-date"});
    const RunResult run = Run({"check", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("No update is needed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("      0  SLTA7180  SLTA7180\n"), std::string::npos) << run.err;
    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["outcome"].toString(), "up-to-date");
    EXPECT_FALSE(summary["update_needed"].toBool(true));
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos);

    // Without --json the table is the result, on standard output, with its header; the
    // finding is a message and stays on standard error.
    const RunResult plain = Run({"check"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("Segment  Held      Expected\n", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("      0  SLTA7180  SLTA7180\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("      1  SLTBX271  (not compared)\n"), std::string::npos)
        << plain.out;
    EXPECT_EQ(Occurrences(plain.out, "\n"), 16u) << plain.out;
    EXPECT_EQ(plain.err.find("Segment"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("No update is needed"), std::string::npos) << plain.err;
}

TEST_F(ConsoleProgram, CheckStopsAtAFailureWithItsStatus) {
    StartPrinter({"--menu"});
    const RunResult run = Run({"check"});
    EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessageMenuShown)).exitStatus);
    EXPECT_NE(run.err.find("Error: Menu is displayed."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Segment"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Interruptions.

TEST_F(ConsoleProgram, SignalBeforeTheTransferEndsTheRunAtOnceWithNothingWritten) {
    // Busy for longer than the poll lasts: the run waits in the status poll.
    StartPrinter({"--busy", "1000"});
    const ChildOptions options = Options({"update", "--json"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("status request")) << emulator->Output();

    const auto signalled = std::chrono::steady_clock::now();
    child->Signal(SIGINT);
    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    // Ended before the poll was over: a run that waited for the printer would take its 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);
    EXPECT_EQ(run.err.find("stayed busy"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("Interrupted by SIGINT before anything was written"), std::string::npos)
        << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "stopped-before-writing");
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos);

    // With the printer gone, the next run gets as far as the count.
    emulator->Kill();
    EXPECT_EQ(Run({"check"}).status, RowOf(EndingOfMessage(kMessageNoPrinter)).exitStatus);
}

TEST_F(ConsoleProgram, SignalsDuringTheTransferAreHeldOffUntilTheVersionsAreVerified) {
    // The third data frame is handled only after a delay, which holds the run in the transfer.
    StartPrinter({"--slow-frame", "data:3", "--delay", "1500"});
    const ChildOptions options = Options({"update"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after")) << emulator->Output();
    child->Signal(SIGINT);
    child->Signal(SIGTERM);
    child->Signal(SIGHUP);

    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.err, "the update cannot be interrupted now"), 1u) << run.err;
    EXPECT_NE(run.err.find("\nSuccess!\nThis DATA"), std::string::npos) << run.err;
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u);
    EXPECT_NE(emulator->Output().find("version request (first name SLTA7180)"), std::string::npos);
}

TEST_F(ConsoleProgram, TerminationDuringTheTransferEndsWithTheUpdatesOwnFailure) {
    StartPrinter({"--slow-frame", "data:3", "--delay", "1500", "--ignore-frames"});
    const ChildOptions options = Options({"update", "--json"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after")) << emulator->Output();
    child->Signal(SIGTERM);

    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessageFailed)).exitStatus) << run.err;
    EXPECT_NE(run.err.find("SIGTERM received: the update cannot be interrupted now"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "failed");
}

TEST_F(ConsoleProgram, InterruptionEndsARunWaitingOnASilentPrinterAtOnce) {
    StartPrinter({"--no-reply", "version"});
    const ChildOptions options = Options({"--json", "update"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("version request")) << emulator->Output();
    // Past the printer's second to prepare its reply: the run is in the read, which would
    // wait out its whole bound for a reply that never comes.
    std::this_thread::sleep_for(1200ms);
    const auto signalled = std::chrono::steady_clock::now();
    child->Signal(SIGINT);
    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    // Well before the read's bound: a run that waited it out would take close to 4 s more.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "stopped-before-writing");
}

// ---------------------------------------------------------------------------------------
// What the console says of what it waits for and why a run ended.

TEST_F(ConsoleProgram, BusyPrinterIsWaitedForAloudAndGivenUpOnWithTheReason) {
    StartPrinter({"--busy", "1000"});
    const ChildOptions options = Options({"--json", "update"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    const std::string& errorFile = errorFiles[options.outputFile];
    // The waiting line comes while the run still waits, not with its end.
    EXPECT_TRUE(WaitUntil(kProcessPatience, [&] {
        return ReadWholeFile(errorFile).find("Waiting for the printer to become ready") !=
               std::string::npos;
    })) << ReadWholeFile(errorFile);
    EXPECT_FALSE(child->HasExited()) << ReadWholeFile(errorFile);

    // The one test that waits out the whole 20 s of the poll.
    const RunResult run = Collect(*child, options, 20s + kProcessPatience);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessageFailed)).exitStatus) << run.err;
    const std::string reason = "The printer stayed busy for 20 s";
    EXPECT_NE(run.err.find(LoadCatalogueText(kMessageFailed) + "\n" + reason), std::string::npos)
        << run.err;
    // Piped, the waiting line comes again every few seconds, not at every query.
    EXPECT_GE(Occurrences(run.err, "Waiting for the printer"), 4u) << run.err;
    EXPECT_LE(Occurrences(run.err, "Waiting for the printer"), 6u) << run.err;
    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["detail"].toString().toStdString().rfind(reason, 0), 0u) << run.out;
}

TEST_F(ConsoleProgram, TheMarkerFileIsSaidToBeInEffect) {
    StartPrinter({"--printing"});
    ASSERT_TRUE(std::ofstream(devices.Scratch() / "Sales.txt").good());
    const RunResult run = Run({"update"});
    fs::remove(devices.Scratch() / "Sales.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Sales.txt is in the current directory (" + devices.Scratch().string() +
                           "): the printer's state (printing, error, menu) is not checked"),
              std::string::npos)
        << run.err;

    // Without it, nothing is said of it.
    StartPrinter({"--printing"});
    const RunResult without = Run({"update"});
    EXPECT_EQ(without.status, RowOf(EndingOfMessage(kMessagePrinting)).exitStatus) << without.err;
    EXPECT_EQ(without.err.find("Sales.txt"), std::string::npos) << without.err;
}

struct DetailRow {
    const char* name;
    std::vector<std::string> options;
    const char* reason;
};

const DetailRow kDetailRows[] = {
    {"NoPrinter", {}, "no printer"},
    {"TwoPrinters", {"--devices", "2"}, "2 printers of the model are attached"},
    {"Menu", {"--menu"}, "showing its menu"},
    {"Error", {"--error", "5"}, "error code 5"},
    {"BadStatus", {"--bad-magic", "status"}, "reply to the status request was not"},
    {"ShortVersion", {"--short-reply", "version"}, "No complete reply to the version"},
    // The reason says what the printer holds: its own tables when no byte reached it.
    {"PipeBroken",
     {"--drop-pipe", "version:1"},
     "data frame of segment 0 could not be written to the printer, which took no byte of it"},
    {"NotTaken", {"--ignore-frames"}, "holds \"SLTA7170\" in segment 0"},
};

class ConsoleFailureEnding : public ConsoleProgram,
                             public ::testing::WithParamInterface<DetailRow> {};

TEST_P(ConsoleFailureEnding, GivesItsReasonAsDetail) {
    const DetailRow& row = GetParam();
    if (!row.options.empty()) {
        emulator = std::make_unique<EmulatorProcess>(
            devices, "printer" + std::to_string(printers++), row.options);
        ASSERT_TRUE(emulator->WaitAttached(row.options[0] == "--devices" ? 2 : 1));
    }
    const RunResult run = Run({"--json", "update"});
    const std::string detail = ParseJson(run.out)["detail"].toString().toStdString();
    EXPECT_NE(detail.find(row.reason), std::string::npos) << row.name << ": " << detail;
    // One line, right after the message.
    EXPECT_NE(run.err.find("\n" + detail + "\n"), std::string::npos) << row.name << run.err;
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, ConsoleFailureEnding, ::testing::ValuesIn(kDetailRows),
                         named_rows::RowName{});

TEST_F(ConsoleProgram, ASuccessHasNoReasonAsDetail) {
    StartPrinter();
    EXPECT_EQ(ParseJson(Run({"--json", "update"}).out)["detail"].toString(), "");
}

}  // namespace
