// The console program as a whole process against the printer emulator over real sockets:
// every ending the emulator can produce with its exit status and its text, the check, the
// JSON summary, the command line, start-up failures, interruptions before and during the
// transfer, and the progress on a terminal and through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lut_version.h"
#include "platform/system/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_environment.h"
#include "update/run_endings.h"
#include "update/update_history.h"
#include "usb/printer_directory.h"
#include "usb/printer_port.h"
#include "usb/usb_library.h"

using namespace std::chrono_literals;

namespace {

using named_rows::PrintTo;

fs::path ConsoleProgramPath() {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return fs::path(bin != nullptr ? bin : ".") / "hlr7300-lut-update-cli";
}

struct RunResult {
    bool exited = false;
    int status = -1;
    std::string out;
    std::string err;
};

int ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1000 + WTERMSIG(waitStatus);
}

QJsonObject ParseJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

// The percentages of the plain progress lines, in order.
std::vector<int> ProgressPercentages(const std::string& text) {
    std::vector<int> percentages;
    const std::string prefix = "Upgrade: ";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        percentages.push_back(std::atoi(text.c_str() + at + prefix.size()));
    }
    return percentages;
}

struct TerminalRun {
    int status = -1;
    std::string output;
};

// Runs the program on a terminal of its own, of that width, and reads all it writes there.
TerminalRun RunOnTerminal(const ChildOptions& options, unsigned short columns = 80) {
    std::vector<char*> argv;
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) {
        return {};
    }
    if (pid == 0) {
        for (const auto& [name, value] : options.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        if (chdir(options.workingDirectory.c_str()) == 0) {
            execv(argv[0], argv.data());
        }
        _exit(127);
    }
    TerminalRun run;
    const auto deadline = std::chrono::steady_clock::now() + kProcessPatience;
    for (;;) {
        pollfd entry{terminal, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&entry, 1, 1000) < 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = entry.revents != 0 ? read(terminal, buffer, sizeof(buffer)) : 0;
        if (got < 0 || (got == 0 && entry.revents != 0)) {
            break;  // EIO once the program has closed its side
        }
        run.output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(terminal);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.status = ExitStatus(status);
    return run;
}

class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = devices.Scratch() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(fs::exists(ConsoleProgramPath())) << ConsoleProgramPath();
        state = devices.Scratch() / "state";
    }

    // The history the runs of this test write.
    fs::path HistoryFile() const { return state / "hlr7300-lut-update" / "history.jsonl"; }

    void StartPrinter(std::vector<std::string> options = {}, int count = 1) {
        if (count > 1) {
            options.insert(options.begin(), {"--devices", std::to_string(count)});
        }
        // A name of its own each: the directory of a printer before may still be there.
        emulator.reset();
        emulator = std::make_unique<EmulatorProcess>(
            devices, "printer" + std::to_string(printers++), options);
        ASSERT_TRUE(emulator->WaitAttached(count)) << emulator->Output();
    }

    // A further printer of its own name (virtual:<name>), beside any other.
    EmulatorProcess& AddPrinter(const std::string& name, std::vector<std::string> options = {}) {
        named.push_back(std::make_unique<EmulatorProcess>(devices, name, std::move(options)));
        EXPECT_TRUE(named.back()->WaitAttached()) << named.back()->Output();
        return *named.back();
    }

    ChildOptions Options(std::vector<std::string> arguments,
                         const fs::path& program = ConsoleProgramPath()) {
        ChildOptions options;
        options.arguments = {program.string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_STATE_HOME", state.string()},
            {"LD_LIBRARY_PATH", std::nullopt},
        };
        // Away from any marker file of the build tree.
        options.workingDirectory = devices.Scratch().string();
        const std::string stem = (devices.Scratch() / ("run-" + std::to_string(runs++))).string();
        options.outputFile = stem + ".out";
        errorFiles[options.outputFile] = stem + ".err";
        return options;
    }

    std::unique_ptr<ChildProcess> Start(const ChildOptions& options) {
        return std::make_unique<ChildProcess>(options, errorFiles[options.outputFile]);
    }

    RunResult Collect(ChildProcess& child, const ChildOptions& options,
                      std::chrono::milliseconds timeout = kProcessPatience) {
        RunResult result;
        result.exited = child.WaitForExit(timeout);
        result.status = result.exited ? ExitStatus(child.Status()) : -1;
        result.out = ReadWholeFile(options.outputFile);
        result.err = ReadWholeFile(errorFiles[options.outputFile]);
        return result;
    }

    RunResult Run(std::vector<std::string> arguments) {
        const ChildOptions options = Options(std::move(arguments));
        const std::unique_ptr<ChildProcess> child = Start(options);
        return Collect(*child, options);
    }

    TestDeviceRoot devices;
    fs::path runtime;
    fs::path state;
    std::unique_ptr<EmulatorProcess> emulator;
    // The printers of AddPrinter.
    std::vector<std::unique_ptr<EmulatorProcess>> named;
    int runs = 0;
    int printers = 0;
    // Standard error of each run, by its output file.
    std::map<std::string, std::string> errorFiles;
};

// ---------------------------------------------------------------------------------------
// Updates.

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
// The command line and start-up.

TEST_F(ConsoleProgram, BadCommandLinesGiveUsageAndSixtyFour) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--frobnicate", "update"}, {}, {"install"}, {"update", "check"}, {"-x", "check"}}) {
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(Run({"--frobnicate", "update"}).err.find("unrecognized option '--frobnicate'"),
              std::string::npos);
}

// A --device of no identifier at all is a mistake of the command line for every command; one
// of a printer not attached is each command's own result: no printer reached for an update or
// a check, and no runs of it for history.
TEST_F(ConsoleProgram, EveryCommandTakesDeviceByOneRule) {
    AddPrinter("here");
    ASSERT_EQ(Run({"update", "--device", "virtual:here"}).status, 0);
    for (const char* command : {"update", "check", "history"}) {
        const RunResult run = Run({command, "--device", "nope"});
        EXPECT_EQ(run.status, RowOf(RunEnding::Usage).exitStatus) << command << run.err;
        EXPECT_NE(run.err.find("'nope' is no printer identifier"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << command;
    }
    for (const char* command : {"update", "check"}) {
        const RunResult run = Run({"--json", command, "--device", "virtual:gone"});
        EXPECT_EQ(run.status, RowOf(RunEnding::NoPrinter).exitStatus) << command << run.err;
        EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "no-printer") << run.out;
    }
    const RunResult gone = Run({"--json", "history", "--device", "virtual:gone"});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(gone.out.find("virtual:here"), std::string::npos) << gone.out;
    const RunResult here = Run({"--json", "history", "--device", "virtual:here"});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_NE(here.out.find("virtual:here"), std::string::npos) << here.out;
}

TEST_F(ConsoleProgram, HelpAndVersionGoToStandardOutputAndEndAtOnce) {
    // A command's help is its own; which options it names is the unit tests' to show.
    const RunResult own = Run({"update", "--help", "--all"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out.rfind("Usage: hlr7300-lut-update-cli [OPTION]... update\n", 0), 0u)
        << own.out;
    EXPECT_EQ(own.out.find("Exit status:"), std::string::npos) << own.out;

    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND\n", 0), 0u);
    for (const char* part : {"  update ", "  check ", "--json", "-h, --help", "--version",
                             "-q, --quiet", "-v, --verbose", "\"detail\"", "TERM=dumb", "Sales.txt",
                             "Exit status:", "  64 ", "  69 ", "  74 "}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // That the statuses listed are those of the table of endings is the unit tests' to show.
    EXPECT_EQ(help.err, "");

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(
        version.out.substr(0, version.out.find('\n')),
        std::string("hlr7300-lut-update-cli (KORVANDELL HLR7300 LUT Update Tool) ") + LUT_VERSION);
}

TEST_F(ConsoleProgram, WithoutTheDeviceLibrarySaysSoWithItsOwnStatus) {
    const fs::path installed = devices.Scratch() / "installed";
    fs::create_directories(installed / "bin");
    fs::create_directories(installed / "lib");
    fs::copy_file(ConsoleProgramPath(), installed / "bin" / "hlr7300-lut-update-cli");
    const ChildOptions options =
        Options({"update", "--json"}, installed / "bin" / "hlr7300-lut-update-cli");
    const std::unique_ptr<ChildProcess> child = Start(options);
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 69) << run.err;
    // The start-up message, then where the library was looked for, in one line.
    const std::string own = (installed / "lib" / "hlr7300-lut-update").string();
    EXPECT_EQ(run.err.rfind("Error: Velqport.dll Not Found.\nlibvelqport.so is not in ", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find(own + " (which does not exist)"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["outcome"].toString(), "library-not-found");
    EXPECT_NE(summary["detail"].toString().toStdString().find(own), std::string::npos);

    // A file there that is no library is found and refused, in the loader's words.
    fs::create_directories(own);
    std::ofstream(fs::path(own) / "libvelqport.so") << "not a library\n";
    const std::unique_ptr<ChildProcess> again = Start(options);
    const RunResult refused = Collect(*again, options);
    EXPECT_EQ(refused.status, 69) << refused.err;
    EXPECT_NE(refused.err.find("libvelqport.so was found but could not be loaded: /"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(searched the program's own library directory " + own + ", then"),
              std::string::npos)
        << refused.err;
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

TEST_F(ConsoleProgram, EveryFailureEndingGivesItsReasonAsDetail) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* reason;
    };
    const Row rows[] = {
        {"no printer", {}, "no printer"},
        {"two printers", {"--devices", "2"}, "2 printers of the model are attached"},
        {"menu", {"--menu"}, "showing its menu"},
        {"error", {"--error", "5"}, "error code 5"},
        {"bad status", {"--bad-magic", "status"}, "reply to the status request was not"},
        {"short version", {"--short-reply", "version"}, "No complete reply to the version"},
        {"pipe broken", {"--drop-pipe", "version:1"}, "data frame of segment 0 could not"},
        {"not taken", {"--ignore-frames"}, "holds \"SLTA7170\" in segment 0"},
    };
    for (const Row& row : rows) {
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
        emulator.reset();
    }
    // A success has none.
    StartPrinter();
    EXPECT_EQ(ParseJson(Run({"--json", "update"}).out)["detail"].toString(), "");
}

TEST_F(ConsoleProgram, ReasonsOfTheDeviceLibraryReachTheConsole) {
    struct Row {
        const char* name;
        std::map<std::string, std::optional<std::string>> environment;
        std::string reason;
    };
    const fs::path open = devices.Scratch() / "open-to-all";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
    const Row rows[] = {
        {"unknown backend",
         {{"VELQPORT_BACKEND", "parallel"}},
         "VELQPORT_BACKEND=\"parallel\" names no backend"},
        {"unsafe device root",
         {{"VELQPORT_DEVICE_DIR", open.string()}},
         "the device root " + open.string() + " is refused: writable by others"},
    };
    for (const Row& row : rows) {
        ChildOptions options = Options({"--json", "check"});
        for (const auto& [name, value] : row.environment) {
            options.environment[name] = value;
        }
        const std::unique_ptr<ChildProcess> child = Start(options);
        const RunResult run = Collect(*child, options);
        EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessageNoPrinter)).exitStatus) << row.name;
        EXPECT_NE(run.err.find(LoadCatalogueText(kMessageNoPrinter) + "\n" + row.reason),
                  std::string::npos)
            << row.name << ": " << run.err;
        EXPECT_EQ(ParseJson(run.out)["detail"].toString().toStdString().rfind(row.reason, 0), 0u)
            << row.name << ": " << run.out;

        // The commands that look at every printer give the same reason for finding none, in
        // their text and as the detail of their JSON.
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"list"}, {"update", "--all"}, {"check", "--all"}}) {
            const std::string what = std::string(row.name) + ", " + command[0];
            for (const bool json : {false, true}) {
                std::vector<std::string> arguments = command;
                if (json) {
                    arguments.insert(arguments.begin(), "--json");
                }
                ChildOptions each = Options(arguments);
                for (const auto& [name, value] : row.environment) {
                    each.environment[name] = value;
                }
                const std::unique_ptr<ChildProcess> started = Start(each);
                const RunResult result = Collect(*started, each);
                EXPECT_EQ(result.status, 20) << what << ": " << result.err;
                EXPECT_NE(result.err.find("no printer is attached\n" + row.reason),
                          std::string::npos)
                    << what << ": " << result.err;
                if (json) {
                    EXPECT_EQ(ParseJson(result.out)["detail"].toString().toStdString().rfind(
                                  row.reason, 0),
                              0u)
                        << what << ": " << result.out;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Quiet and verbose.

TEST_F(ConsoleProgram, QuietSaysNothingOnSuccessAndOnlyTheFailureOtherwise) {
    StartPrinter();
    const RunResult success = Run({"-q", "--json", "update"});
    EXPECT_EQ(success.status, 0);
    EXPECT_EQ(success.err, "");
    EXPECT_EQ(ParseJson(success.out)["outcome"].toString(), "updated");

    StartPrinter({"--ignore-frames"});
    const RunResult failure = Run({"--quiet", "update"});
    EXPECT_EQ(failure.status, RowOf(EndingOfMessage(kMessageFailed)).exitStatus);
    const std::string message = "Error: " + LoadCatalogueText(kMessageFailed) + "\n";
    ASSERT_EQ(failure.err.rfind(message, 0), 0u) << failure.err;
    const std::string reason = failure.err.substr(message.size());
    EXPECT_NE(reason.find("SLTA7170"), std::string::npos) << failure.err;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << failure.err;
}

TEST_F(ConsoleProgram, VerboseTracesEveryFrameAndReply) {
    StartPrinter();
    const RunResult run = Run({"--verbose", "--json", "update"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "updated");
    for (const char* line :
         {"] sent EWU command: 4 of 4 bytes in ", "] sent GD0 status request: 9 of 9 bytes in ",
          "] read status reply: 19 of 19 bytes in ",
          "] sent ST1 data frame, segment 0x00: 1312 of 1312 bytes in ",
          "] sent ST1 data frame, segment 0x17: 2064 of 2064 bytes in "}) {
        EXPECT_EQ(Occurrences(run.err, line), 1u) << line << run.err;
    }
    EXPECT_EQ(Occurrences(run.err, "] sent GD0 version request: 6 of 6 bytes"), 2u) << run.err;
    EXPECT_EQ(Occurrences(run.err, "] read version reply: 124 of 124 bytes"), 2u) << run.err;
    EXPECT_EQ(Occurrences(run.err, "] sent ST1 data frame"), 13u) << run.err;

    EXPECT_EQ(Run({"-q", "-v", "check"}).status, 64);
}

// ---------------------------------------------------------------------------------------
// Output that cannot be written, and descriptors that are closed.

TEST_F(ConsoleProgram, AReaderThatGoesAwayDoesNotEndTheUpdate) {
    // Slow enough that the reader is long gone before the program's last lines.
    StartPrinter({"--slow-frame", "data:3", "--delay", "1500"});
    ChildOptions options = Options({});
    options.arguments = {
        "/bin/bash", "-c",
        "'" + ConsoleProgramPath().string() + "' update 2>&1 | head -n 1; exit ${PIPESTATUS[0]}"};
    const std::unique_ptr<ChildProcess> child = Start(options);
    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Before: SLTA7170\n");
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    EXPECT_EQ(Run({"check"}).status, 0);
}

TEST_F(ConsoleProgram, ClosedStandardDescriptorsLendTheirNumbersToNoFile) {
    StartPrinter();
    ChildOptions options = Options({});
    options.arguments = {"/bin/bash", "-c",
                         "exec '" + ConsoleProgramPath().string() + "' update <&- >&- 2>&-"};
    const std::unique_ptr<ChildProcess> child = Start(options);
    const RunResult run = Collect(*child, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    // Whatever files the program opened, none of them took its messages.
    std::vector<fs::path> files;
    // The history holds the run's start and end and nothing the program said.
    EXPECT_EQ(Occurrences(ReadWholeFile(HistoryFile().string()), "\n"), 2u);
    EXPECT_EQ(ReadWholeFile(HistoryFile().string()).find("Before:"), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
        files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(ReadWholeFile(file.string()), "") << file;
        }
    }

    // While a run waits for a busy printer, the three numbers are /dev/null's, whatever file
    // the program opened first.
    StartPrinter({"--busy", "1000"});
    const std::unique_ptr<ChildProcess> waiting = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("status request")) << emulator->Output();
    for (const char* descriptor : {"0", "1", "2"}) {
        std::error_code error;
        const fs::path target = fs::read_symlink(
            fs::path("/proc") / std::to_string(waiting->Pid()) / "fd" / descriptor, error);
        EXPECT_EQ(target, "/dev/null") << descriptor << " " << error.message();
    }
    waiting->Signal(SIGTERM);
    EXPECT_TRUE(waiting->WaitForExit(kProcessPatience));
}

TEST_F(ConsoleProgram, ASummaryThatCannotBeWrittenEndsWithSeventyFour) {
    StartPrinter({"--up-to-date"});
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--json", "check"}, {"--help"}, {"--json", "list"}, {"list"}, {"history"}}) {
        ChildOptions options = Options(arguments);
        const std::string errorFile = errorFiles[options.outputFile];
        options.outputFile = "/dev/full";
        ChildProcess child(options, errorFile);
        ASSERT_TRUE(child.WaitForExit(kProcessPatience));
        EXPECT_EQ(ExitStatus(child.Status()), 74) << arguments.front() << arguments.back();
    }
    // Standard error that cannot be written changes nothing: the check still ends with its own
    // status.
    ChildOptions options = Options({"check"});
    ChildProcess child(options, "/dev/full");
    ASSERT_TRUE(child.WaitForExit(kProcessPatience));
    EXPECT_EQ(ExitStatus(child.Status()), 0);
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
// The progress on a terminal.

TEST_F(ConsoleProgram, OnATerminalTheProgressIsOneLineRewrittenInPlace) {
    StartPrinter();
    ChildOptions options = Options({"update"});
    options.environment["TERM"] = "xterm";
    const TerminalRun run = RunOnTerminal(options);
    EXPECT_EQ(run.status, 0) << run.output;

    const std::string full = "Upgrade [" + std::string(30, '#') + "] 100%";
    const std::string empty = "Upgrade [" + std::string(30, '.') + "]   0%";
    const std::string& output = run.output;
    EXPECT_NE(output.find(empty), std::string::npos) << output;
    EXPECT_NE(output.find("\r\x1b[K" + full), std::string::npos) << output;
    // Lines written meanwhile go above the bar, which is drawn again below them.
    EXPECT_NE(output.find("\r\x1b[KAfter:  SLTA7180\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Upgrade: "), std::string::npos) << output;
    // The bar's line ends once, when the transfer is over.
    EXPECT_NE(output.find(full + "\r\nSuccess!\r\nThis DATA"), std::string::npos) << output;
}

TEST_F(ConsoleProgram, ANarrowTerminalGetsABarThatFits) {
    StartPrinter();
    ChildOptions options = Options({"update"});
    options.environment["TERM"] = "xterm";
    const TerminalRun run = RunOnTerminal(options, 30);
    EXPECT_EQ(run.status, 0) << run.output;
    // Every drawing of the status line fits in 29 columns, the cursor in the last.
    std::size_t drawings = 0;
    for (std::size_t at = run.output.find("Upgrade ["); at != std::string::npos;
         at = run.output.find("Upgrade [", at + 1)) {
        const std::size_t end = run.output.find('\r', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, 29u) << run.output.substr(at, end - at);
        ++drawings;
    }
    EXPECT_GE(drawings, 5u) << run.output;
    EXPECT_NE(run.output.find("Upgrade [" + std::string(14, '#') + "] 100%"), std::string::npos)
        << run.output;
}

TEST_F(ConsoleProgram, ADumbTerminalGetsPlainLinesWithoutEscapes) {
    StartPrinter({"--busy", "2"});
    ChildOptions options = Options({"update"});
    options.environment["TERM"] = "dumb";
    const TerminalRun run = RunOnTerminal(options);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    // The terminal ends each line with CR LF; no other carriage return rewrites a line.
    std::string withoutLineEnds = run.output;
    for (auto at = withoutLineEnds.find("\r\n"); at != std::string::npos;
         at = withoutLineEnds.find("\r\n", at)) {
        withoutLineEnds.erase(at, 1);
    }
    EXPECT_EQ(withoutLineEnds.find('\r'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Waiting for the printer to become ready"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Upgrade: 0%\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Upgrade: 100%\r\n"), std::string::npos) << run.output;
}

// ---------------------------------------------------------------------------------------
// Many printers: list, --device, --all, one printer at a time, the history.

// The objects of a list --json by identifier.
std::map<std::string, QJsonObject> ListedById(const std::string& json) {
    const QJsonObject list = ParseJson(json);
    EXPECT_EQ(list["command"].toString(), "list");
    std::map<std::string, QJsonObject> printers;
    for (const QJsonValue& printer : list["printers"].toArray()) {
        printers[printer.toObject()["id"].toString().toStdString()] = printer.toObject();
    }
    return printers;
}

// The results of update --all --json by identifier.
std::map<std::string, QJsonObject> ResultsById(const QJsonObject& summary) {
    std::map<std::string, QJsonObject> results;
    for (const QJsonValue& result : summary["results"].toArray()) {
        results[result.toObject()["id"].toString().toStdString()] = result.toObject();
    }
    return results;
}

TEST_F(ConsoleProgram, ListShowsEachAttachedPrinterOnItsOwnLineAndWritesNothing) {
    // None: the header alone, and why on standard error.
    RunResult run = Run({"list"});
    EXPECT_EQ(run.status, 20) << run.err;
    EXPECT_EQ(run.out, "PRINTER  BACKEND  FOUND\n");
    EXPECT_NE(run.err.find("no printer is attached\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("connect the printer and turn it on."), std::string::npos) << run.err;
    run = Run({"list", "--json"});
    EXPECT_EQ(run.status, 20);
    EXPECT_TRUE(ListedById(run.out).empty()) << run.out;
    // It says how it ended as every command's JSON does.
    EXPECT_FALSE(ParseJson(run.out)["ok"].toBool(true)) << run.out;
    EXPECT_EQ(ParseJson(run.out)["exit_status"].toInt(), 20) << run.out;

    // One.
    AddPrinter("older");
    run = Run({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "PRINTER        BACKEND  FOUND\n"
              "virtual:older  virtual  opened, ready, holds SLTA7170, needs the update\n");

    // Three, one of them held by another program (this test), which the list cannot open.
    AddPrinter("current", {"--up-to-date"});
    AddPrinter("printing", {"--printing"});
    ASSERT_TRUE(usbLibrary.Bind(kUsbLibraryName));
    ASSERT_TRUE(PrinterDirectory::Select("virtual:printing"));
    CPrinterPort holder;
    ASSERT_TRUE(holder.Open());
    PrinterDirectory::Select("");

    run = Run({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "\n"), 4u) << run.out;
    EXPECT_EQ(run.out.rfind("PRINTER ", 0), 0u) << run.out;
    EXPECT_NE(
        run.out.find("virtual:current   virtual  opened, ready, holds SLTA7180, up to date\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("virtual:printing  virtual  not opened: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("in use by another update or program"), std::string::npos) << run.out;

    run = Run({"--json", "list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ParseJson(run.out)["ok"].toBool(false)) << run.out;
    EXPECT_EQ(ParseJson(run.out)["exit_status"], QJsonValue(0)) << run.out;
    std::map<std::string, QJsonObject> listed = ListedById(run.out);
    ASSERT_EQ(listed.size(), 3u) << run.out;
    EXPECT_EQ(listed["virtual:older"]["backend"].toString(), "virtual");
    EXPECT_EQ(listed["virtual:older"]["state"].toString(), "ready");
    EXPECT_EQ(listed["virtual:older"]["before"].toString(), "SLTA7170");
    EXPECT_TRUE(listed["virtual:older"]["update_needed"].toBool());
    EXPECT_EQ(listed["virtual:older"]["detail"], QJsonValue(""));
    EXPECT_FALSE(listed["virtual:current"]["update_needed"].toBool(true));
    EXPECT_TRUE(listed["virtual:printing"]["state"].isNull());
    EXPECT_TRUE(listed["virtual:printing"]["in_use"].toBool());
    EXPECT_FALSE(listed["virtual:older"]["in_use"].toBool(true));
    EXPECT_NE(listed["virtual:printing"]["detail"].toString().toStdString().find("in use"),
              std::string::npos);

    // Once it is let go, its state shows; nothing was ever written to any of them.
    holder.Close();
    listed = ListedById(Run({"--json", "list"}).out);
    EXPECT_EQ(listed["virtual:printing"]["state"].toString(), "printing");
    for (const auto& printer : named) {
        EXPECT_EQ(printer->Output().find("data frame"), std::string::npos) << printer->Output();
    }
    // A list is no update: the history has nothing of it.
    EXPECT_FALSE(fs::exists(HistoryFile()));
}

// One status query each, without waiting: a printer busy for a single query is busy.
TEST_F(ConsoleProgram, ListTellsEachStateFromOneStatusQuery) {
    const std::map<std::string, std::vector<std::string>> printersByState = {
        {"busy", {"--busy", "1"}}, {"printing", {"--printing"}}, {"error", {"--error", "3"}},
        {"menu", {"--menu"}},      {"ready", {"--up-to-date"}},
    };
    for (const auto& [state, options] : printersByState) {
        AddPrinter(state, options);
    }
    const RunResult run = Run({"list", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, QJsonObject> listed = ListedById(run.out);
    for (const auto& [state, options] : printersByState) {
        EXPECT_EQ(listed["virtual:" + state]["state"].toString().toStdString(), state) << run.out;
    }
    EXPECT_EQ(Occurrences(named.front()->Output(), "status request"), 1u)
        << named.front()->Output();
}

// The printers of list are asked side by side: one that is slow to answer holds up none of
// the others, and the list keeps their order all the same.
TEST_F(ConsoleProgram, ListAsksEachPrinterWhileTheOthersAnswer) {
    EmulatorProcess& first = AddPrinter("a-first");
    EmulatorProcess& second = AddPrinter("b-second");
    const ChildOptions options = Options({"list"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    // The first one is held still once asked for its status: the second is asked meanwhile.
    ASSERT_TRUE(first.WaitForOutput("status request")) << first.Output();
    first.Process().Signal(SIGSTOP);
    const bool secondAsked = second.WaitForOutput("version request");
    first.Process().Signal(SIGCONT);
    EXPECT_TRUE(secondAsked) << second.Output();
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "PRINTER           BACKEND  FOUND\n"
              "virtual:a-first   virtual  opened, ready, holds SLTA7170, needs the update\n"
              "virtual:b-second  virtual  opened, ready, holds SLTA7170, needs the update\n");
}

TEST_F(ConsoleProgram, UpdateOfANamedPrinterUpdatesThatOneAlone) {
    EmulatorProcess& left = AddPrinter("left");
    EmulatorProcess& right = AddPrinter("right");
    // Without a name two printers are still one too many.
    EXPECT_EQ(Run({"update"}).status, RowOf(EndingOfMessage(kMessageTwoOrMorePrinters)).exitStatus);

    const RunResult run = Run({"update", "--json", "--device", "virtual:right"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ParseJson(run.out)["id"].toString(), "virtual:right");
    EXPECT_EQ(Occurrences(right.Output(), ": version now "), 13u);
    EXPECT_EQ(left.Output().find("data frame"), std::string::npos);
    std::map<std::string, QJsonObject> listed = ListedById(Run({"--json", "list"}).out);
    EXPECT_TRUE(listed["virtual:left"]["update_needed"].toBool());
    EXPECT_FALSE(listed["virtual:right"]["update_needed"].toBool(true));
    EXPECT_EQ(Run({"check", "--device=virtual:right"}).status, 0);
    EXPECT_EQ(Run({"check", "--device=virtual:left"}).status, 2);

    // A printer that is not attached: message 2000 and why.
    const RunResult absent = Run({"update", "--device", "virtual:elsewhere"});
    EXPECT_EQ(absent.status, 20) << absent.err;
    EXPECT_NE(absent.err.find("Printer is not connected."), std::string::npos) << absent.err;
    EXPECT_NE(absent.err.find("virtual:elsewhere is not attached"), std::string::npos)
        << absent.err;
    // And what is no identifier at all is refused before anything is opened.
    const RunResult malformed = Run({"update", "--device", "printer-7"});
    EXPECT_EQ(malformed.status, 64) << malformed.err;
    EXPECT_NE(malformed.err.find("'printer-7' is no printer identifier"), std::string::npos)
        << malformed.err;
}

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

TEST_F(ConsoleProgram, RunsOnTwoPrintersAtOnceBothSucceed) {
    AddPrinter("first");
    AddPrinter("second");
    const ChildOptions one = Options({"update", "--device", "virtual:first"});
    const ChildOptions two = Options({"update", "--device", "virtual:second"});
    const std::unique_ptr<ChildProcess> first = Start(one);
    const std::unique_ptr<ChildProcess> second = Start(two);
    const RunResult firstRun = Collect(*first, one);
    const RunResult secondRun = Collect(*second, two);
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    EXPECT_EQ(secondRun.status, 0) << secondRun.err;
    for (const auto& printer : named) {
        EXPECT_EQ(Occurrences(printer->Output(), ": version now "), 13u);
    }
}

TEST_F(ConsoleProgram, ASecondRunOnAPrinterBeingUpdatedEndsAtOnceWithSeventyFive) {
    // The third data frame takes its time, which holds the first run in the transfer.
    AddPrinter("busy", {"--slow-frame", "data:3", "--delay", "1500"});
    const ChildOptions options = Options({"--json", "update"});
    const std::unique_ptr<ChildProcess> first = Start(options);
    ASSERT_TRUE(named.back()->WaitForOutput("slow: handled after")) << named.back()->Output();
    // Held where it stands, the first keeps the printer for as long as the second runs take:
    // they end while it is still in its transfer, not once it is done.
    first->Signal(SIGSTOP);

    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--json", "update"}, {"--json", "check", "--device", "virtual:busy"}}) {
        const RunResult second = Run(arguments);
        ASSERT_TRUE(second.exited);
        EXPECT_EQ(second.status, 75) << second.err;
        EXPECT_NE(second.err.find("in use by another update"), std::string::npos) << second.err;
        // Being written, the printer must not be turned off and on as message 2000 says.
        EXPECT_NE(second.err.find("do not power it off, wait for it to finish and run again"),
                  std::string::npos)
            << second.err;
        EXPECT_NE(second.err.find("Error: " + LoadCatalogueText(2026)), std::string::npos)
            << second.err;
        for (const std::string& output : {second.out, second.err}) {
            EXPECT_EQ(output.find("Printer is not connected"), std::string::npos) << output;
            EXPECT_EQ(output.find("OFF and then ON"), std::string::npos) << output;
        }
        const QJsonObject summary = ParseJson(second.out);
        EXPECT_EQ(summary["outcome"].toString(), "in-use");
        EXPECT_EQ(summary["message_id"].toInt(), 2026);
        EXPECT_EQ(summary["message"].toString().toStdString(), LoadCatalogueText(2026));
    }
    first->Signal(SIGCONT);
    const RunResult run = Collect(*first, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(named.back()->Output(), ": version now "), 13u);

    // The history has all three, each under the printer's identifier.
    const std::vector<QJsonObject> history = HistoryEventsOf(HistoryEntriesUnder(state), "ended");
    ASSERT_EQ(history.size(), 3u);
    std::vector<std::string> outcomes;
    for (const QJsonObject& entry : history) {
        outcomes.push_back(entry["outcome"].toString().toStdString());
        EXPECT_EQ(entry["id"].toString(), "virtual:busy");
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"in-use", "in-use", "updated"}));
}

// Two printers, one of them being written by another run: whichever is counted first, the
// advice is to wait and not to power off (2026), never to disconnect one (2001), and the
// reason names the printer held and the way to take the other.
TEST_F(ConsoleProgram, TwoPrintersOneOfThemInUseGiveTheAdviceToWaitInEitherOrder) {
    // The third data frame takes its time, which holds the run in the transfer.
    const std::vector<std::string> slow = {"--slow-frame", "data:3", "--delay", "1500"};
    EmulatorProcess& first = AddPrinter("q-00", slow);
    EmulatorProcess& second = AddPrinter("q-01", slow);
    for (EmulatorProcess* held : {&first, &second}) {
        EmulatorProcess& free = held == &first ? second : first;
        const std::string heldId = "virtual:" + held->DevicePath().filename().string();
        const ChildOptions options = Options({"update", "--device", heldId});
        const std::unique_ptr<ChildProcess> holder = Start(options);
        ASSERT_TRUE(held->WaitForOutput("slow: handled after")) << held->Output();
        const std::size_t asked = Occurrences(free.Output(), "request");

        for (const char* command : {"check", "update"}) {
            const RunResult run = Run({"--json", command});
            EXPECT_EQ(run.status, 75) << command << run.err;
            const QJsonObject summary = ParseJson(run.out);
            EXPECT_EQ(summary["outcome"].toString(), "in-use") << command;
            EXPECT_EQ(summary["message_id"].toInt(), 2026) << command;
            const std::string detail = summary["detail"].toString().toStdString();
            EXPECT_NE(run.err.find(LoadCatalogueText(kMessageInUse) + "\n" + detail),
                      std::string::npos)
                << run.err;
            for (const std::string& said : std::vector<std::string>{
                     "2 printers of the model are attached", "holds " + heldId + ", which may be",
                     "do not power off or disconnect any printer", "--device ID"}) {
                EXPECT_NE(detail.find(said), std::string::npos) << command << ": " << detail;
            }
            EXPECT_EQ(run.err.find(LoadCatalogueText(kMessageTwoOrMorePrinters)), std::string::npos)
                << run.err;
        }
        // The free printer was asked nothing.
        EXPECT_EQ(Occurrences(free.Output(), "request"), asked) << free.Output();
        EXPECT_EQ(Collect(*holder, options).status, 0);
    }

    std::vector<std::string> outcomes;
    for (const QJsonObject& entry : HistoryEventsOf(HistoryEntriesUnder(state), "ended")) {
        outcomes.push_back(entry["outcome"].toString().toStdString());
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"in-use", "in-use", "in-use", "in-use", "updated",
                                                  "updated"}));
}

TEST_F(ConsoleProgram, TheSummarySaysWhetherThePrinterWasWritten) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> arguments;
        bool written;
    };
    const std::vector<std::string> update = {"--json", "update"};
    const std::vector<std::string> updateAll = {"--json", "update", "--all"};
    const Row rows[] = {
        {"updated", {}, update, true},
        {"broken after five data frames", {"--drop-pipe", "data:5"}, update, true},
        {"broken before the first data frame", {"--drop-pipe", "version:1"}, update, false},
        {"already up to date", {"--up-to-date"}, update, false},
        {"printing", {"--printing"}, update, false},
        {"check", {}, {"--json", "check"}, false},
        // With --all, each printer's entry says it.
        {"all, broken after five data frames", {"--drop-pipe", "data:5"}, updateAll, true},
        {"all, already up to date", {"--up-to-date"}, updateAll, false},
    };
    for (const Row& row : rows) {
        StartPrinter(row.options);
        const RunResult run = Run(row.arguments);
        QJsonObject summary = ParseJson(run.out);
        if (summary.contains("results")) {
            ASSERT_EQ(summary["results"].toArray().size(), 1) << row.name << run.out;
            summary = summary["results"].toArray()[0].toObject();
        }
        EXPECT_EQ(summary["written"].toBool(!row.written), row.written) << row.name << run.out;
    }
}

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

// A device name that would reorder or hide what a reader sees (a right-to-left override and
// a C1 control) is written the same way, escaped, in every JSON: list, the summary and the
// history name one printer by one identifier. The emulator takes no such name: its device
// is given a second directory of that name, with the same sockets linked into it.
// A device directory of that name beside the printer's, served by the same printer.
void LinkDevice(const fs::path& printer, const fs::path& linked) {
    fs::create_directory(linked);
    fs::permissions(linked, fs::perms::owner_all);
    for (const fs::directory_entry& entry : fs::directory_iterator(printer)) {
        fs::create_hard_link(entry.path(), linked / entry.path().filename());
    }
}

TEST_F(ConsoleProgram, ADeviceNameWithControlsHasOneIdentifierInEveryJson) {
    AddPrinter("plain", {"--up-to-date"});
    const std::string name =
        "a\xe2\x80\xae"
        "b\xc2\x85"
        "c";
    LinkDevice(devices.Root() / "plain", devices.Root() / name);
    const std::string escaped = "\"id\":\"virtual:a\\u202eb\\u0085c\"";

    const RunResult list = Run({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const RunResult check = Run({"--json", "check", "--device", "virtual:" + name});
    ASSERT_EQ(check.status, 0) << check.err;
    const RunResult history = Run({"history", "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    for (const RunResult* run : {&list, &check, &history}) {
        EXPECT_NE(run->out.find(escaped), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("\xe2\x80\xae"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("\xc2\x85"), std::string::npos) << run->out;
    }
}

// A symbolic link to a printer's directory is no second printer: the list shows one, and
// every printer is updated once.
TEST_F(ConsoleProgram, ALinkToAPrinterIsNotASecondPrinter) {
    EmulatorProcess& printer = AddPrinter("real");
    fs::create_directory_symlink(printer.DevicePath(), devices.Root() / "alias");
    const RunResult list = Run({"--json", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::map<std::string, QJsonObject> listed = ListedById(list.out);
    EXPECT_EQ(listed.size(), 1u) << list.out;
    EXPECT_EQ(listed.count("virtual:real"), 1u) << list.out;

    const RunResult run = Run({"--json", "update", "--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::map<std::string, QJsonObject> results = ResultsById(ParseJson(run.out));
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results.at("virtual:real")["outcome"].toString(), "updated");
    EXPECT_EQ(Occurrences(printer.Output(), ": version now "), 13u);
}

// Names that differ only in bytes that are not UTF-8, or in a backslash spelled out, keep
// identifiers of their own in the JSON and the text, and each identifier, as the JSON or the
// text shows it, finds its printer again.
TEST_F(ConsoleProgram, IdentifiersThatDifferStayApartAndFindTheirPrinterAgain) {
    struct Case {
        std::string name;
        std::string id;
        // As the list's text shows it.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"x\xff", "virtual:x\\xff", "virtual:x\\xff"},
        {"x\xfe", "virtual:x\\xfe", "virtual:x\\xfe"},
        {"x\\xff", "virtual:x\\\\xff", "virtual:x\\\\xff"},
        {"x\xef\xbf\xbd", "virtual:x\xef\xbf\xbd", "virtual:x\\xef\\xbf\\xbd"},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const EmulatorProcess& printer = AddPrinter("p" + std::to_string(at), {"--up-to-date"});
        LinkDevice(printer.DevicePath(), devices.Root() / cases[at].name);
    }
    const RunResult list = Run({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::map<std::string, QJsonObject> listed = ListedById(list.out);
    EXPECT_EQ(listed.size(), 2 * cases.size()) << list.out;
    const RunResult text = Run({"list"});
    for (const Case& c : cases) {
        EXPECT_EQ(listed.count(c.id), 1u) << c.id << "\n" << list.out;
        EXPECT_NE(text.out.find("\n" + c.shown + " "), std::string::npos) << text.out;
        for (const std::string& given : {c.id, c.shown}) {
            const RunResult check = Run({"--json", "check", "--device", given});
            EXPECT_EQ(check.status, 0) << given << check.err;
            EXPECT_EQ(ParseJson(check.out)["id"].toString().toStdString(), c.id) << given;
        }
    }
    std::set<std::string> recorded;
    for (const QJsonObject& entry : HistoryEventsOf(HistoryEntriesUnder(state), "ended")) {
        recorded.insert(entry["id"].toString().toStdString());
    }
    EXPECT_EQ(recorded.size(), cases.size());
    const RunResult history = Run({"history"});
    for (const Case& c : cases) {
        EXPECT_EQ(Occurrences(history.out, " " + c.shown + " "), 2u) << history.out;
    }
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
TEST_F(ConsoleProgram, ANamedHistoryThatOthersCouldChangeIsRefusedByBothReaders) {
    AddPrinter("named", {"--up-to-date"});
    const fs::path service = devices.Scratch() / "service";
    const struct {
        const char* name;
        std::function<void(const fs::path& history)> arrange;
        const char* says;
    } cases[] = {
        {"writable by its group",
         [](const fs::path& history) {
             fs::permissions(history, fs::perms::group_write, fs::perm_options::add);
         },
         "history.jsonl is writable by its group; it is not used"},
        {"writable by others",
         [](const fs::path& history) {
             fs::permissions(history, fs::perms::others_write, fs::perm_options::add);
         },
         "history.jsonl is writable by others; it is not used"},
        {"a second name",
         [&](const fs::path& history) { fs::create_hard_link(history, service / "second"); },
         "history.jsonl has another name (a hard link); it is not used"},
        {"a symbolic link",
         [&](const fs::path& history) {
             fs::rename(history, service / "real.jsonl");
             fs::create_symlink(service / "real.jsonl", history);
         },
         "history.jsonl is a symbolic link; it is not used"},
        {"in a directory others can write",
         [&](const fs::path&) {
             fs::permissions(service, fs::perms::others_write, fs::perm_options::add);
         },
         "service is not a directory of this user's alone: it is writable by others"},
    };
    for (const auto& row : cases) {
        fs::remove_all(service);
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
}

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

TEST_F(ConsoleProgram, WithoutPrinterIdentifiersInTheLibraryListDeviceAndAllSaySo) {
    const fs::path installed = devices.Scratch() / "installed";
    fs::create_directories(installed / "bin");
    fs::create_directories(installed / "lib" / "hlr7300-lut-update");
    fs::copy_file(ConsoleProgramPath(), installed / "bin" / "hlr7300-lut-update-cli");
    // A library with the five entry points alone.
    fs::copy_file(fs::path(std::getenv("LUT_TEST_LIB_DIR")) / "libfakevelqport_complete.so",
                  installed / "lib" / "hlr7300-lut-update" / "libvelqport.so");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list"}, {"--json", "update", "--device", "usb:1-1"}, {"--json", "check", "--all"}}) {
        const ChildOptions options =
            Options(arguments, installed / "bin" / "hlr7300-lut-update-cli");
        const std::unique_ptr<ChildProcess> child = Start(options);
        const RunResult run = Collect(*child, options);
        EXPECT_EQ(run.status, 78) << run.err;
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
        EXPECT_NE(run.err.find("printer identifiers"), std::string::npos) << run.err;
        if (arguments.front() == "--json") {
            EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "no-identifiers") << run.out;
        }
    }
}

}  // namespace
