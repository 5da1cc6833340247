// The console program's --all, as a whole process against printer emulators: each
// printer's outcome and the run's status, side by side or in turns, signals, and the
// printers' runs that die or are killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "update/run_endings.h"

namespace {

TEST_F(ConsoleProgram, UpdateOfEveryPrinterGivesEachItsOwnOutcome) {
    AddPrinter("a-older");
    AddPrinter("b-current", {"--up-to-date"});
    AddPrinter("c-printing", {"--printing"});
    RunResult run = Run({"--json", "update", "--all"});
    // The status of the first failure.
    EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessagePrinting)).exitStatus) << run.err;
    for (const char* id : {"virtual:a-older", "virtual:b-current", "virtual:c-printing"}) {
        EXPECT_NE(run.err.find(std::string("Printer ") + id + ":\n"), std::string::npos) << id;
    }
    // One line per printer, in columns.
    EXPECT_NE(run.err.find("Summary:\n"
                           "  virtual:a-older     updated     (status 0)\n"
                           "  virtual:b-current   up-to-date  (status 1)\n"
                           "  virtual:c-printing  printing    (status 22)\n"),
              std::string::npos)
        << run.err;

    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["command"].toString(), "update");
    EXPECT_EQ(summary["exit_status"].toInt(), 22);
    EXPECT_FALSE(summary["ok"].toBool(true));
    std::map<std::string, QJsonObject> results = ResultsById(summary);
    ASSERT_EQ(results.size(), 3u) << run.out;
    EXPECT_EQ(results["virtual:a-older"]["outcome"].toString(), "updated");
    EXPECT_EQ(results["virtual:a-older"]["after"].toString(), "SLTA7180");
    EXPECT_EQ(results["virtual:b-current"]["outcome"].toString(), "up-to-date");
    EXPECT_EQ(results["virtual:b-current"]["exit_status"].toInt(), 1);
    EXPECT_EQ(results["virtual:c-printing"]["message_id"].toInt(), 2002);
    // Each printer says whether its run did what was asked and whether it was written.
    EXPECT_TRUE(results["virtual:a-older"]["ok"].toBool(false));
    EXPECT_TRUE(results["virtual:a-older"]["written"].toBool(false));
    EXPECT_TRUE(results["virtual:b-current"]["ok"].toBool(false));
    EXPECT_FALSE(results["virtual:b-current"]["written"].toBool(true));
    EXPECT_FALSE(results["virtual:c-printing"]["ok"].toBool(true));
    EXPECT_FALSE(results["virtual:c-printing"]["written"].toBool(true));
    EXPECT_TRUE(results["virtual:c-printing"]["after"].isNull());

    // Each printer is one run of the history; only the one written has a start.
    const std::vector<QJsonObject> history = HistoryEventsOf(HistoryEntriesUnder(state), "ended");
    ASSERT_EQ(history.size(), 3u);
    const std::vector<QJsonObject> starts = HistoryEventsOf(HistoryEntriesUnder(state), "started");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["id"].toString(), "virtual:a-older");
    std::map<std::string, std::string> outcomes;
    for (const QJsonObject& entry : history) {
        outcomes[entry["id"].toString().toStdString()] = entry["outcome"].toString().toStdString();
        EXPECT_EQ(entry["program"].toString(), "hlr7300-lut-update-cli");
    }
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"virtual:a-older", "updated"},
                                                            {"virtual:b-current", "up-to-date"},
                                                            {"virtual:c-printing", "printing"}}));

    // Without --json the summary is the result, on standard output, with its totals.
    run = Run({"update", "--all"});
    EXPECT_EQ(run.status, 22) << run.err;
    EXPECT_EQ(run.out,
              "Summary:\n"
              "  virtual:a-older     up-to-date  (status 1)\n"
              "  virtual:b-current   up-to-date  (status 1)\n"
              "  virtual:c-printing  printing    (status 22)\n"
              "Total: 0 updated, 2 up to date, 1 failed\n");
    EXPECT_EQ(run.err.find("Summary:"), std::string::npos) << run.err;
    run = Run({"check", "--all"});
    EXPECT_NE(run.out.find("Total: 2 up to date, 0 update needed, 1 failed\n"), std::string::npos)
        << run.out;

    // Without the printing one, every printer is up to date: success, with the status of a
    // single update that found nothing to do. A check finds nothing to do either.
    named.back()->Kill();
    run = Run({"--json", "update", "--all"});
    EXPECT_EQ(run.status, RowOf(RunEnding::UpToDate).exitStatus) << run.err;
    EXPECT_EQ(ParseJson(run.out)["exit_status"].toInt(), RowOf(RunEnding::UpToDate).exitStatus);
    EXPECT_TRUE(ParseJson(run.out)["ok"].toBool(false)) << run.out;
    EXPECT_EQ(Run({"check", "--all"}).status, 0);
    AddPrinter("d-older");
    EXPECT_EQ(Run({"check", "--all"}).status, 2);
}

// Each printer's segments appear once, under its identifier: on standard output, or with
// --json among the messages, as a single check has them.
TEST_F(ConsoleProgram, CheckOfEveryPrinterShowsEachTableOnceUnderItsPrinter) {
    AddPrinter("a-older");
    AddPrinter("b-other", {"--holds", "0=SLTA7099"});
    RunResult run = Run({"check", "--all"});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::size_t first = run.out.find("Printer virtual:a-older:\nSegment  Held");
    const std::size_t second = run.out.find("Printer virtual:b-other:\nSegment  Held");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_EQ(Occurrences(run.out, "Segment  Held"), 2u) << run.out;
    EXPECT_NE(run.out.find("      0  SLTA7170  SLTA7180  differs\n", first), std::string::npos);
    EXPECT_NE(run.out.find("      0  SLTA7099  SLTA7180  differs\n", second), std::string::npos);
    EXPECT_EQ(run.err.find("Segment"), std::string::npos) << run.err;

    run = Run({"--json", "check", "--all"});
    EXPECT_EQ(Occurrences(run.err, "Segment  Held"), 2u) << run.err;
    EXPECT_NE(run.err.find("virtual:b-other:       0  SLTA7099  SLTA7180  differs\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ResultsById(ParseJson(run.out))["virtual:b-other"]["segments"].toArray().size(), 15);
}

// With --all the run ends with the status of the first printer that failed, whatever came
// after it; a check's printer that needs the update is no failure and does not hide one.
TEST_F(ConsoleProgram, EveryPrinterEndsWithTheStatusOfTheFirstFailure) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> firstOptions;
        std::vector<std::string> secondOptions;
        UINT firstFailure;
    };
    const Row rows[] = {
        {"update, printing then in error",
         {"--json", "update", "--all"},
         {"--printing"},
         {"--error", "7"},
         kMessagePrinting},
        {"update, in error then printing",
         {"--json", "update", "--all"},
         {"--error", "7"},
         {"--printing"},
         kMessagePrinterError},
        {"check, printing then older",
         {"--json", "check", "--all"},
         {"--printing"},
         {},
         kMessagePrinting},
        {"check, older then printing",
         {"--json", "check", "--all"},
         {},
         {"--printing"},
         kMessagePrinting},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        // Names of their own each, in the order they are taken.
        named.clear();
        const std::string prefix = "row" + std::to_string(rowNumber++) + "-";
        AddPrinter(prefix + "a", row.firstOptions);
        AddPrinter(prefix + "b", row.secondOptions);
        const RunResult run = Run(row.arguments);
        const int status = FindRowOfMessage(row.firstFailure)->exitStatus;
        EXPECT_EQ(run.status, status) << row.name << run.err;
        EXPECT_EQ(ParseJson(run.out)["exit_status"].toInt(), status) << row.name << run.out;
        EXPECT_EQ(ResultsById(ParseJson(run.out)).size(), 2u) << row.name << run.out;
    }
}

TEST_F(ConsoleProgram, ASignalDuringUpdatesOfEveryPrinterEndsThemWhereTheyStand) {
    // Before anything is written: at once, the printers after it untouched.
    // One printer at a time, as the signal finds them then.
    AddPrinter("a-busy", {"--busy", "1000"});
    EmulatorProcess& second = AddPrinter("b-older");
    ChildOptions options = Options({"--json", "update", "--all", "--jobs", "1"});
    std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(named.front()->WaitForOutput("status request")) << named.front()->Output();
    child->Signal(SIGINT);
    RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 130) << run.err;
    std::map<std::string, QJsonObject> results = ResultsById(ParseJson(run.out));
    ASSERT_EQ(results.size(), 2u) << run.out;
    EXPECT_EQ(results["virtual:a-busy"]["outcome"].toString(), "stopped-before-writing");
    EXPECT_EQ(results["virtual:b-older"]["outcome"].toString(), "not-begun");
    EXPECT_FALSE(ParseJson(run.out)["ok"].toBool(true)) << run.out;
    EXPECT_EQ(second.Output().find("status request"), std::string::npos) << second.Output();
    ASSERT_EQ(HistoryEntriesUnder(state).size(), 1u);
    EXPECT_EQ(HistoryEntriesUnder(state)[0]["outcome"].toString(), "stopped-before-writing");

    // While a printer is written: its update ends well, and the next one is not begun. The
    // run says it was stopped, not that nothing was written, and is no success: a printer
    // was left out, and the summary says which.
    named.front()->Kill();
    AddPrinter("a-slow", {"--slow-frame", "data:3", "--delay", "1500"});
    options = Options({"--json", "update", "--all", "--jobs=1"});
    child = Start(options);
    ASSERT_TRUE(named.back()->WaitForOutput("slow: handled after")) << named.back()->Output();
    child->Signal(SIGTERM);
    run = Collect(*child, options);
    EXPECT_EQ(run.status, RowOf(RunEnding::StoppedAfterWriting).exitStatus) << run.err;
    EXPECT_NE(run.err.find("SIGTERM received: the printers not begun yet are left as they are."),
              std::string::npos)
        << run.err;
    const QJsonObject stopped = ParseJson(run.out);
    EXPECT_FALSE(stopped["ok"].toBool(true)) << run.out;
    EXPECT_EQ(stopped["exit_status"].toInt(), RowOf(RunEnding::StoppedAfterWriting).exitStatus);
    results = ResultsById(stopped);
    ASSERT_EQ(results.size(), 2u) << run.out;
    EXPECT_EQ(results["virtual:a-slow"]["outcome"].toString(), "updated");
    EXPECT_EQ(results["virtual:b-older"]["outcome"].toString(), "not-begun");
    EXPECT_TRUE(results["virtual:b-older"]["exit_status"].isNull()) << run.out;
    EXPECT_EQ(results["virtual:b-older"]["written"], QJsonValue(false)) << run.out;
    EXPECT_EQ(Occurrences(named.back()->Output(), ": version now "), 13u);
    EXPECT_EQ(second.Output().find("status request"), std::string::npos) << second.Output();
}

// Side by side: the printers of --all are written at the same time, unless --jobs 1 has
// them take turns.
TEST_F(ConsoleProgram, EveryPrinterIsWrittenWhileTheOthersAreToo) {
    EmulatorProcess& first = AddPrinter("a-first");
    EmulatorProcess& second = AddPrinter("b-second");
    const ChildOptions options = Options({"update", "--all"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    // The first printer is held still in its transfer, so its run cannot end meanwhile: the
    // second one's transfer begins all the same.
    ASSERT_TRUE(first.WaitForOutput("data frame")) << first.Output();
    first.Process().Signal(SIGSTOP);
    const bool secondWritten = second.WaitForOutput("data frame");
    first.Process().Signal(SIGCONT);
    EXPECT_TRUE(secondWritten) << second.Output();
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& printer : named) {
        EXPECT_EQ(Occurrences(printer->Output(), ": version now "), 13u) << printer->Output();
    }
    // Each line of a printer's run names it; none is a rewritten status line.
    EXPECT_NE(run.err.find("virtual:a-first: Success!\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("virtual:b-second: Before: SLTA7170\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("virtual:b-second: Upgrade: 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_EQ(run.out,
              "Summary:\n"
              "  virtual:a-first   updated  (status 0)\n"
              "  virtual:b-second  updated  (status 0)\n"
              "Total: 2 updated, 0 up to date, 0 failed\n");
}

TEST_F(ConsoleProgram, WithOneJobThePrintersOfEveryOneTakeTurns) {
    EmulatorProcess& first = AddPrinter("a-first");
    EmulatorProcess& second = AddPrinter("b-second");
    const ChildOptions options = Options({"update", "--all", "--jobs", "1"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(first.WaitForOutput("data frame")) << first.Output();
    EXPECT_EQ(second.Output().find("request"), std::string::npos) << second.Output();
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t firstEnded = run.err.find("virtual:a-first: Success!");
    ASSERT_NE(firstEnded, std::string::npos) << run.err;
    EXPECT_LT(firstEnded, run.err.find("Printer virtual:b-second:")) << run.err;
    EXPECT_EQ(Occurrences(second.Output(), ": version now "), 13u) << second.Output();
}

// The processes this one started, from the kernel's list of its children.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    const std::string path =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::vector<pid_t> children;
    std::istringstream listed(ReadWholeFile(path));
    for (pid_t pid = 0; listed >> pid;) {
        children.push_back(pid);
    }
    return children;
}

TEST_F(ConsoleProgram, ARunThatDiesWithoutASummaryIsAFailureOfItsPrinterAlone) {
    EmulatorProcess& busy = AddPrinter("a-busy", {"--busy", "1000"});
    AddPrinter("b-older");
    const ChildOptions options = Options({"--json", "update", "--all"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(busy.WaitForOutput("status request")) << busy.Output();
    // The run of the busy printer is killed where it waits.
    bool killed = false;
    for (const pid_t pid : ChildrenOf(child->Pid())) {
        std::string arguments = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        if (arguments.find("--device=virtual:a-busy") != std::string::npos) {
            killed = kill(pid, SIGKILL) == 0;
        }
    }
    ASSERT_TRUE(killed);
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, RowOf(RunEnding::Failed).exitStatus) << run.err;
    const QJsonArray results = ParseJson(run.out)["results"].toArray();
    ASSERT_EQ(results.size(), 2) << run.out;
    // In the order of the list, whichever ended first.
    const QJsonObject dead = results[0].toObject();
    EXPECT_EQ(dead["id"].toString(), "virtual:a-busy");
    EXPECT_EQ(dead["outcome"].toString(), "failed");
    EXPECT_FALSE(dead["ok"].toBool(true));
    // It had not begun writing.
    EXPECT_EQ(dead["written"], QJsonValue(false)) << run.out;
    EXPECT_NE(dead["detail"].toString().indexOf("ended by signal 9 without a summary"), -1)
        << run.out;
    EXPECT_EQ(results[1].toObject()["id"].toString(), "virtual:b-older");
    EXPECT_EQ(results[1].toObject()["outcome"].toString(), "updated");
    EXPECT_NE(run.err.find("virtual:a-busy: its run ended by signal 9 without a summary"),
              std::string::npos)
        << run.err;
}

// The run of --all on that printer, by its command line; 0 when there is none.
pid_t ChildRunningOn(pid_t parent, const std::string& id) {
    for (const pid_t pid : ChildrenOf(parent)) {
        std::string arguments = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        if (arguments.find("--device=" + id + " ") != std::string::npos) {
            return pid;
        }
    }
    return 0;
}

// Killed after three data frames reached its printer, a printer's run leaves no summary: the
// printer may have been written, and --all says so, as the history's start without an end
// does.
TEST_F(ConsoleProgram, ARunKilledInItsTransferMayHaveWrittenItsPrinter) {
    EmulatorProcess& slow = AddPrinter("a-slow", {"--slow-frame", "data:3", "--delay", "30000"});
    AddPrinter("b-older");
    const ChildOptions options = Options({"--json", "update", "--all"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(slow.WaitForOutput("slow: handled after")) << slow.Output();
    const pid_t run = ChildRunningOn(child->Pid(), "virtual:a-slow");
    ASSERT_GT(run, 0);
    ASSERT_EQ(kill(run, SIGKILL), 0);
    const RunResult result = Collect(*child, options);
    EXPECT_EQ(result.status, RowOf(RunEnding::Failed).exitStatus) << result.err;
    const QJsonObject summary = ParseJson(result.out);
    EXPECT_FALSE(summary["ok"].toBool(true));
    std::map<std::string, QJsonObject> results = ResultsById(summary);
    ASSERT_EQ(results.size(), 2u) << result.out;
    const QJsonObject& killed = results["virtual:a-slow"];
    EXPECT_EQ(killed["outcome"].toString(), "went-away-while-writing");
    EXPECT_EQ(killed["written"], QJsonValue("maybe")) << result.out;
    EXPECT_FALSE(killed["ok"].toBool(true));
    EXPECT_EQ(killed["before"].toString(), "SLTA7170");
    EXPECT_TRUE(killed["exit_status"].isNull()) << result.out;
    EXPECT_NE(killed["detail"].toString().indexOf("ended by signal 9"), -1) << result.out;
    EXPECT_NE(killed["detail"].toString().indexOf(RowOf(RunEnding::WentAwayWhileWriting).advice),
              -1)
        << result.out;
    EXPECT_EQ(results["virtual:b-older"]["written"], QJsonValue(true));
    EXPECT_NE(result.err.find("  virtual:a-slow   went-away-while-writing  (no status)\n"),
              std::string::npos)
        << result.err;
    // The history agrees: the killed run has its start and no end.
    const std::vector<QJsonObject> lines = HistoryEntriesUnder(state);
    std::map<std::string, std::vector<std::string>> events;
    for (const QJsonObject& entry : lines) {
        events[entry["id"].toString().toStdString()].push_back(
            entry["event"].toString().toStdString());
    }
    EXPECT_EQ(events["virtual:a-slow"], (std::vector<std::string>{"started"}));
}

// The children of --all say no more than --quiet lets them, and never read the terminal or
// the input of the run that started them.
TEST_F(ConsoleProgram, EveryPrinterRunsQuietAndWithoutInputAsItsParentWants) {
    AddPrinter("a-older");
    AddPrinter("b-older");
    const RunResult quiet = Run({"update", "--all", "--quiet"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");

    EmulatorProcess& slow = AddPrinter("c-slow", {"--slow-frame", "data:1", "--delay", "3000"});
    const fs::path input = devices.Scratch() / "input";
    std::ofstream(input) << "y\n";
    ChildOptions options = Options({"update", "--all"});
    options.inputFile = input.string();
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(slow.WaitForOutput("slow: handled after")) << slow.Output();
    const pid_t run = ChildRunningOn(child->Pid(), "virtual:c-slow");
    ASSERT_GT(run, 0);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child->Pid()) + "/fd/0"), input);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(run) + "/fd/0"), "/dev/null");
    EXPECT_EQ(Collect(*child, options).status, 0);
}

// A signal finds one printer waiting, one in its transfer and one not begun (two at once).
TEST_F(ConsoleProgram, ASignalDuringEveryPrinterSideBySideEndsEachWhereItStands) {
    EmulatorProcess& waiting = AddPrinter("a-busy", {"--busy", "1000"});
    EmulatorProcess& writing = AddPrinter("b-slow", {"--slow-frame", "data:3", "--delay", "1500"});
    EmulatorProcess& later = AddPrinter("c-older");
    const ChildOptions options = Options({"--json", "update", "--all", "--jobs", "2"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(waiting.WaitForOutput("status request")) << waiting.Output();
    ASSERT_TRUE(writing.WaitForOutput("slow: handled after")) << writing.Output();
    child->Signal(SIGTERM);
    const RunResult run = Collect(*child, options);
    // One printer was written: not the status that says nothing was.
    EXPECT_EQ(run.status, RowOf(RunEnding::StoppedAfterWriting).exitStatus) << run.err;
    const QJsonArray results = ParseJson(run.out)["results"].toArray();
    ASSERT_EQ(results.size(), 3) << run.out;
    EXPECT_EQ(results[0].toObject()["id"].toString(), "virtual:a-busy");
    EXPECT_EQ(results[0].toObject()["outcome"].toString(), "stopped-before-writing");
    EXPECT_EQ(results[0].toObject()["exit_status"].toInt(), 143);
    EXPECT_EQ(results[1].toObject()["id"].toString(), "virtual:b-slow");
    EXPECT_EQ(results[1].toObject()["outcome"].toString(), "updated");
    EXPECT_EQ(results[2].toObject()["id"].toString(), "virtual:c-older");
    EXPECT_EQ(results[2].toObject()["outcome"].toString(), "not-begun");
    EXPECT_EQ(Occurrences(writing.Output(), ": version now "), 13u) << writing.Output();
    EXPECT_EQ(later.Output().find("request"), std::string::npos) << later.Output();
    EXPECT_NE(run.err.find("SIGTERM received: the printers not begun yet are left as they are."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("virtual:b-slow: SIGTERM received: the update cannot be interrupted"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("virtual:a-busy: Interrupted by SIGTERM before anything was written"),
              std::string::npos)
        << run.err;
    // Each printer begun ends in the history with its outcome; the one not begun has none.
    std::map<std::string, std::string> outcomes;
    for (const QJsonObject& entry : HistoryEventsOf(HistoryEntriesUnder(state), "ended")) {
        outcomes[entry["id"].toString().toStdString()] = entry["outcome"].toString().toStdString();
    }
    EXPECT_EQ(outcomes,
              (std::map<std::string, std::string>{{"virtual:a-busy", "stopped-before-writing"},
                                                  {"virtual:b-slow", "updated"}}));
}

TEST_F(ConsoleProgram, UpdateOfEveryPrinterWithNoneAttachedIsMessage2000) {
    RunResult run = Run({"--json", "update", "--all"});
    EXPECT_EQ(run.status, 20) << run.err;
    EXPECT_TRUE(ParseJson(run.out)["results"].toArray().isEmpty()) << run.out;
    EXPECT_FALSE(ParseJson(run.out)["ok"].toBool(true)) << run.out;
    // It says that no printer is attached and why, and shows no empty summary.
    run = Run({"check", "--all"});
    EXPECT_EQ(run.status, 20) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no printer is attached\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("connect the printer and turn it on."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Summary:"), std::string::npos) << run.err;
}

}  // namespace
