// The console program's history as a whole process: what the runs write and history shows,
// runs that went away, the history's bound, hostile history files, histories named with
// --history-file, and a long read stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/history_entries.h"
#include "tests/support/named_rows.h"
#include "update/update_history.h"

namespace {

using named_rows::PrintTo;

TEST_F(ConsoleProgram, HistoryShowsTheRunsSkipsWhatItCannotReadAndFiltersByPrinter) {
    AddPrinter("left");
    AddPrinter("right", {"--up-to-date"});
    ASSERT_EQ(Run({"update", "--device", "virtual:left"}).status, 0);
    ASSERT_EQ(Run({"check", "--device", "virtual:right"}).status, 0);
    // A line torn by a writer that died part way, then a run after it.
    std::ofstream(HistoryFile(), std::ios::app) << "{\"time\":\"2026-12-";
    ASSERT_EQ(Run({"check", "--device", "virtual:left"}).status, 0);

    RunResult run = Run({"history"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The update's start and end, the check, then the torn line.
    EXPECT_NE(run.err.find("warning: line 4 of "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot be read; skipped"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("TIME ", 0), 0u) << run.out;
    EXPECT_EQ(Occurrences(run.out, "\n"), 4u) << run.out;
    EXPECT_NE(run.out.find("update   virtual:left   SLTA7170  SLTA7180  2024     updated"),
              std::string::npos)
        << run.out;

    // Every line as written, the update's start among them.
    run = Run({"history", "--json", "--device", "virtual:left"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Occurrences(run.out, "\n"), 3u) << run.out;
    EXPECT_EQ(ParseJson(run.out.substr(0, run.out.find('\n')))["event"].toString(), "started");
    const QJsonObject last = ParseJson(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
    EXPECT_EQ(last["command"].toString(), "check");
    EXPECT_EQ(last["outcome"].toString(), "up-to-date");
    EXPECT_EQ(last["id"].toString(), "virtual:left");
    EXPECT_TRUE(last["time"].toString().endsWith("Z"));
}

// A run in the middle of its transfer is running, and raises no alarm, in history and
// metrics alike; once it has gone away (killed) it leaves its start alone: the history says
// the printer may hold part of the new tables, and still does after a later run has mended
// it. Neither reader asks the printer, which the run holds all along.
TEST_F(ConsoleProgram, ARunKilledWhileWritingIsShownRunningThenAsGoneAwayWithTheAdvice) {
    // The seventh data frame is held back, so that the run stands after six for as long as
    // the readers need.
    AddPrinter("killed", {"--slow-frame", "data:7", "--delay", "60000"});
    const ChildOptions options = Options({"update"});
    const std::unique_ptr<ChildProcess> first = Start(options);
    ASSERT_TRUE(named.back()->WaitForOutput("slow: handled after")) << named.back()->Output();

    RunResult going = Run({"history"});
    EXPECT_EQ(going.status, 0) << going.err;
    EXPECT_NE(going.out.find("update   virtual:killed  SLTA7170  -      -        running"),
              std::string::npos)
        << going.out;
    EXPECT_EQ(going.out.find("went away"), std::string::npos) << going.out;
    going = Run({"metrics"});
    EXPECT_EQ(going.status, 0) << going.err;
    EXPECT_NE(going.out.find("hlr7300_printer_last_update_outcome{id=\"virtual:killed\","
                             "outcome=\"running\"} 1\n"),
              std::string::npos)
        << going.out;
    EXPECT_NE(going.out.find("hlr7300_printer_state{id=\"virtual:killed\",state=\"in-use\"} 1\n"),
              std::string::npos)
        << going.out;
    const fs::path runs = HistoryFile().parent_path() / "runs";
    EXPECT_EQ(std::distance(fs::directory_iterator(runs), fs::directory_iterator()), 1);

    first->Signal(SIGKILL);
    const RunResult killed = Collect(*first, options);
    ASSERT_TRUE(killed.exited);
    EXPECT_EQ(killed.status, 1000 + SIGKILL);
    EXPECT_LT(Occurrences(named.back()->Output(), ": version now "), 13u);

    std::vector<QJsonObject> lines = HistoryEntriesUnder(state);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"].toString(), "started");
    EXPECT_EQ(lines[0]["id"].toString(), "virtual:killed");
    EXPECT_EQ(lines[0]["before"].toString(), "SLTA7170");
    EXPECT_TRUE(lines[0]["outcome"].isNull());
    EXPECT_TRUE(lines[0]["exit_status"].isNull());
    EXPECT_FALSE(lines[0]["run"].toString().isEmpty());

    const std::string advice =
        "went away while it was writing: the printer may hold part "
        "of the new tables; an update will mend it.";
    RunResult run = Run({"history"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find("update   virtual:killed  SLTA7170  -      -        went-away-while-writing"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("The update of printer virtual:killed started at " +
                           lines[0]["time"].toString().toStdString() + " " + advice),
              std::string::npos)
        << run.out;

    // A later run of the printer mends it; the run that went away is still said. The printer
    // is started again, as it would be after the power cut, without the held-back frame.
    named.pop_back();
    AddPrinter("killed");
    EXPECT_EQ(Run({"update", "--device", "virtual:killed"}).status, 0);
    lines = HistoryEntriesUnder(state);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["event"].toString(), "started");
    EXPECT_EQ(lines[2]["event"].toString(), "ended");
    EXPECT_EQ(lines[1]["run"], lines[2]["run"]);
    EXPECT_NE(lines[0]["run"], lines[1]["run"]);
    run = Run({"history"});
    EXPECT_EQ(Occurrences(run.out, advice), 1u) << run.out;
    EXPECT_EQ(Occurrences(run.out, " updated"), 1u) << run.out;
    EXPECT_EQ(Occurrences(run.out, "went-away-while-writing"), 1u) << run.out;
    // The lock that the killed run left has been taken away, and the run that ended took its
    // own: none are left to pile up.
    EXPECT_EQ(std::distance(fs::directory_iterator(runs), fs::directory_iterator()), 0);

    // The JSON lines are as written, the start among them; the advice goes beside them.
    run = Run({"history", "--json"});
    EXPECT_EQ(Occurrences(run.out, "\n"), 3u) << run.out;
    EXPECT_EQ(Occurrences(run.out, "\"event\":\"started\""), 2u) << run.out;
    EXPECT_NE(run.err.find(advice), std::string::npos) << run.err;
}

TEST_F(ConsoleProgram, TheHistoryKeepsToItsBoundByDroppingTheOldestLines) {
    AddPrinter("bounded", {"--up-to-date"});
    fs::create_directories(HistoryFile().parent_path());
    {
        std::ofstream file(HistoryFile());
        for (int line = 0; file.tellp() <= static_cast<std::streamoff>(kHistoryMaxBytes); ++line) {
            file << "{\"time\":\"old\",\"command\":\"update\",\"outcome\":\"old-" << line
                 << "\"}\n";
        }
    }
    const RunResult run = Run({"check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LE(fs::file_size(HistoryFile()), kHistoryMaxBytes);
    const std::vector<QJsonObject> history = HistoryEntriesUnder(state);
    ASSERT_GT(history.size(), 1u);
    EXPECT_NE(history.front()["outcome"].toString(), "old-0");
    EXPECT_EQ(history.back()["outcome"].toString(), "up-to-date");
    EXPECT_EQ(history.back()["id"].toString(), "virtual:bounded");
}

TEST_F(ConsoleProgram, AHistoryThatCannotBeWrittenLeavesTheUpdateAsItIs) {
    AddPrinter("unrecorded");
    // The state directory is a file: no history can be made under it.
    std::ofstream(state) << "not a directory\n";
    const RunResult run = Run({"update"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.err, "the run was not added to the history"), 1u) << run.err;
    const RunResult history = Run({"history"});
    EXPECT_EQ(history.status, 66) << history.err;
}

// History files that another program could have set up against the user: each is refused
// in one line, a check still ends with its own status, and history ends at once with why.
struct HostileHistory {
    const char* name;
    // Arranges the history directory (state/hlr7300-lut-update) and its files.
    std::function<void(const fs::path& history)> arrange;
    const char* says;
};

class ConsoleHistoryFiles : public ConsoleProgram,
                            public ::testing::WithParamInterface<HostileHistory> {};

TEST_P(ConsoleHistoryFiles, AreRefusedInOneLineAndTheRunEndsAsItWould) {
    AddPrinter("kept", {"--up-to-date"});
    const fs::path history = HistoryFile().parent_path();
    fs::create_directories(state);
    GetParam().arrange(history);

    const RunResult check = Run({"check"});
    ASSERT_TRUE(check.exited) << "a check that never ends";
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(Occurrences(check.err, "the run was not added to the history"), 1u) << check.err;
    EXPECT_NE(check.err.find(GetParam().says), std::string::npos) << check.err;

    const RunResult shown = Run({"history"});
    ASSERT_TRUE(shown.exited) << "a history that never ends";
    EXPECT_EQ(shown.status, 66) << shown.err;
    EXPECT_EQ(Occurrences(shown.err, "\n"), 1u) << shown.err;
    EXPECT_NE(shown.err.find(GetParam().says), std::string::npos) << shown.err;
    EXPECT_TRUE(shown.out.empty()) << shown.out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConsoleHistoryFiles,
    ::testing::Values(
        HostileHistory{"HistoryIsAFifo",
                       [](const fs::path& history) {
                           fs::create_directory(history);
                           fs::permissions(history, fs::perms::owner_all,
                                           fs::perm_options::replace);
                           ASSERT_EQ(mkfifo((history / "history.jsonl").c_str(), 0600), 0);
                       },
                       "history.jsonl is not a regular file"},
        HostileHistory{"DirectoryIsASymbolicLink",
                       [](const fs::path& history) {
                           const fs::path elsewhere = history.parent_path() / "elsewhere";
                           fs::create_directory(elsewhere);
                           fs::permissions(elsewhere, fs::perms::owner_all,
                                           fs::perm_options::replace);
                           std::ofstream(elsewhere / "history.jsonl")
                               << "{\"command\":\"check\",\"outcome\":\"planted\"}\n";
                           fs::create_directory_symlink(elsewhere, history);
                       },
                       "hlr7300-lut-update is not a directory of this user's alone: it is a "
                       "symbolic link"},
        HostileHistory{
            "HistoryHasASecondName",
            [](const fs::path& history) {
                fs::create_directory(history);
                fs::permissions(history, fs::perms::owner_all, fs::perm_options::replace);
                std::ofstream(history / "history.jsonl")
                    << "{\"time\":\"t\",\"command\":\"check\",\"outcome\":\"planted\"}\n";
                fs::create_hard_link(history / "history.jsonl",
                                     history.parent_path() / "second-name");
            },
            "history.jsonl has another name (a hard link); it is not used"},
        HostileHistory{
            "HistoryIsASymbolicLink",
            [](const fs::path& history) {
                fs::create_directory(history);
                fs::permissions(history, fs::perms::owner_all, fs::perm_options::replace);
                std::ofstream(history.parent_path() / "elsewhere.jsonl")
                    << "{\"time\":\"t\",\"command\":\"check\",\"outcome\":\"planted\"}\n";
                fs::create_symlink(history.parent_path() / "elsewhere.jsonl",
                                   history / "history.jsonl");
            },
            "history.jsonl is a symbolic link; it is not used"},
        HostileHistory{"DirectoryWritableByOthers",
                       [](const fs::path& history) {
                           fs::create_directory(history);
                           fs::permissions(history, fs::perms::all, fs::perm_options::replace);
                       },
                       "hlr7300-lut-update is not a directory of this user's alone: it is "
                       "writable by others"}),
    named_rows::RowName{});

// A service's history, named with --history-file: read beside the user's own by history and
// metrics alike, so that an update made on plug is the printer's last update.
TEST_F(ConsoleProgram, AHistoryNamedBesideTheOwnIsReadByHistoryAndMetrics) {
    AddPrinter("plugged", {"--up-to-date"});
    ASSERT_EQ(Run({"check", "--device", "virtual:plugged"}).status, 0);
    const fs::path service = devices.Scratch() / "service";
    fs::create_directory(service);
    fs::permissions(service,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::path named = service / "history.jsonl";
    std::ofstream(named)
        << R"({"time":"2026-12-18T10:00:00.000Z","event":"started","run":"b1","program":"hlr7300-lut-update-on-plug","command":"update","id":"virtual:plugged","before":"SLTA7170","outcome":null})"
        << "\n"
        << R"({"time":"2026-12-18T10:00:06.000Z","event":"ended","run":"b1","program":"hlr7300-lut-update-on-plug","command":"update","id":"virtual:plugged","before":"SLTA7170","after":"SLTA7180","message_id":2024,"outcome":"updated","detail":"","written":true,"exit_status":0,"elapsed_ms":6000})"
        << "\n";
    fs::permissions(named,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    fs::perm_options::replace);

    RunResult run = Run({"history", "--history-file", named.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("hlr7300-lut-update-on-plug  update   virtual:plugged  SLTA7170  "
                           "SLTA7180  2024     updated"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("hlr7300-lut-update-cli      check"), std::string::npos) << run.out;
    run = Run({"metrics", "--history-file", named.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* series :
         {"hlr7300_printer_last_update_outcome{id=\"virtual:plugged\",outcome=\"updated\"} 1\n",
          "hlr7300_printer_last_update_timestamp_seconds{id=\"virtual:plugged\"} 1797588006.000\n",
          "hlr7300_printer_last_success_timestamp_seconds{id=\"virtual:plugged\"} "
          "1797588006.000\n"}) {
        EXPECT_NE(run.out.find(series), std::string::npos) << series << run.out;
    }
    // One that the service has not written yet has no lines.
    run = Run({"history", "--json", "--history-file", (service / "absent.jsonl").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "\n"), 1u) << run.out;

    // Another user's history, in a directory of that user's, is read as well; one of the
    // caller's planted in another user's directory is not.
    if (getuid() == 0) {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(chown(named.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(service.c_str(), kNobody, kNobody), 0);
        run = Run({"history", "--history-file", named.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(chown(named.c_str(), 0, 0), 0);
        run = Run({"history", "--history-file", named.string()});
        EXPECT_EQ(run.status, 66) << run.err;
        EXPECT_NE(run.err.find("belongs to user 0, not to its directory's; it is not used"),
                  std::string::npos)
            << run.err;
        ASSERT_EQ(chown(service.c_str(), 0, 0), 0);
    }
}

// A named history that anyone but its user could have changed or pointed elsewhere is
// refused with its reason by history, which shows nothing, and by metrics, which leaves its
// updates out of what it writes; both end with 66.
struct NamedHistoryRow {
    const char* name;
    // Changes the history (service/history.jsonl) or its directory.
    std::function<void(const fs::path& history)> arrange;
    const char* says;
};

const NamedHistoryRow kNamedHistoryRows[] = {
    {"WritableByItsGroup",
     [](const fs::path& history) {
         fs::permissions(history, fs::perms::group_write, fs::perm_options::add);
     },
     "history.jsonl is writable by its group; it is not used"},
    {"WritableByOthers",
     [](const fs::path& history) {
         fs::permissions(history, fs::perms::others_write, fs::perm_options::add);
     },
     "history.jsonl is writable by others; it is not used"},
    {"ASecondName",
     [](const fs::path& history) {
         fs::create_hard_link(history, history.parent_path() / "second");
     },
     "history.jsonl has another name (a hard link); it is not used"},
    {"ASymbolicLink",
     [](const fs::path& history) {
         fs::rename(history, history.parent_path() / "real.jsonl");
         fs::create_symlink(history.parent_path() / "real.jsonl", history);
     },
     "history.jsonl is a symbolic link; it is not used"},
    {"InADirectoryOthersCanWrite",
     [](const fs::path& history) {
         fs::permissions(history.parent_path(), fs::perms::others_write, fs::perm_options::add);
     },
     "service is not a directory of this user's alone: it is writable by others"},
};

class ConsoleNamedHistory : public ConsoleProgram,
                            public ::testing::WithParamInterface<NamedHistoryRow> {};

TEST_P(ConsoleNamedHistory, ThatOthersCouldChangeIsRefusedByBothReaders) {
    const NamedHistoryRow& row = GetParam();
    AddPrinter("named", {"--up-to-date"});
    const fs::path service = devices.Scratch() / "service";
    fs::create_directory(service);
    fs::permissions(service, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path named = service / "history.jsonl";
    std::ofstream(named)
        << R"({"time":"2026-12-18T10:00:06.000Z","event":"ended","run":"c1","program":"p","command":"update","id":"virtual:named","outcome":"updated"})"
        << "\n";
    fs::permissions(named, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    row.arrange(named);

    RunResult run = Run({"history", "--history-file", named.string()});
    EXPECT_EQ(run.status, 66) << row.name << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.name << run.err;
    EXPECT_TRUE(run.out.empty()) << row.name << run.out;
    run = Run({"metrics", "--history-file", named.string()});
    EXPECT_EQ(run.status, 66) << row.name << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.name << run.err;
    EXPECT_NE(run.out.find("hlr7300_printer_info{id=\"virtual:named\""), std::string::npos)
        << row.name << run.out;
    EXPECT_EQ(run.out.find("last_update_outcome{id=\"virtual:named\""), std::string::npos)
        << row.name << run.out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleNamedHistory, ::testing::ValuesIn(kNamedHistoryRows),
                         named_rows::RowName{});

// A stop signal ends a long read of the history at once, with 128 plus its number, and the
// rest of the history is not written.
TEST_F(ConsoleProgram, AStopSignalEndsALongReadOfTheHistoryAtOnce) {
    fs::create_directories(HistoryFile().parent_path());
    fs::permissions(HistoryFile().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    constexpr int kLines = 1000000;
    {
        std::ofstream file(HistoryFile());
        for (int line = 0; line < kLines; ++line) {
            file << R"({"time":"2026-12-18T10:00:00.000Z","command":"update","outcome":"updated"})"
                 << "\n";
        }
    }
    const ChildOptions options = Options({"history", "--json"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] {
        return !ReadWholeFile(options.outputFile).empty() || child->HasExited();
    }));
    child->Signal(SIGINT);
    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("Interrupted by SIGINT."), std::string::npos) << run.err;
    EXPECT_LT(Occurrences(run.out, "\n"), static_cast<std::size_t>(kLines));
}

TEST_F(ConsoleProgram, TheTrimNeverWritesIntoAFileLeftUnderItsCopysName) {
    AddPrinter("trimmed", {"--up-to-date"});
    fs::create_directories(HistoryFile().parent_path());
    fs::permissions(HistoryFile().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    {
        std::ofstream file(HistoryFile());
        for (int line = 0; file.tellp() <= static_cast<std::streamoff>(kHistoryMaxBytes); ++line) {
            file << "{\"time\":\"old\",\"command\":\"update\",\"outcome\":\"old-" << line
                 << "\"}\n";
        }
    }
    // The copy's name, taken by a second name of another file of the user's.
    const fs::path precious = devices.Scratch() / "precious";
    std::ofstream(precious) << "keep me\n";
    fs::create_hard_link(precious, HistoryFile().string() + ".new");

    const RunResult run = Run({"check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("history"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(precious.string()), "keep me\n");
    EXPECT_EQ(fs::hard_link_count(precious), 1u);
    EXPECT_LE(fs::file_size(HistoryFile()), kHistoryMaxBytes);
    const std::vector<QJsonObject> history = HistoryEntriesUnder(state);
    ASSERT_GT(history.size(), 1u);
    EXPECT_EQ(history.back()["id"].toString(), "virtual:trimmed");
}

}  // namespace
