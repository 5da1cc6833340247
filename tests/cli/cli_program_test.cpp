// The console program as a whole process against the printer emulator over real sockets:
// every ending the emulator can produce with its exit status and its text, the check, the
// JSON summary, the command line, start-up failures, interruptions before and during the
// transfer, and the progress on a terminal and through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_app.h"
#include "platform/resources.h"
#include "platform/single_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_environment.h"
#include "update/update_outcomes.h"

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

class ConsoleProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = devices.Scratch() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_TRUE(fs::exists(ConsoleProgramPath())) << ConsoleProgramPath();
        // The lock lives in the user's own place, whatever the runtime directory says: in a
        // cache directory of this test's own here. A desktop of this test's own keeps its lock
        // apart from any other test's.
        ScopedEnvironment desktop;
        desktop.Set("WAYLAND_DISPLAY", std::nullopt);
        desktop.Set("DISPLAY", OwnDisplay());
        desktop.Set("XDG_CACHE_HOME", Cache().string());
        std::string problem;
        lock = SingleInstanceGuard::LockPathFor(kConsoleGuardName, problem);
        ASSERT_FALSE(lock.empty()) << problem;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove(lock, ignored);
    }

    static std::string OwnDisplay() { return ":" + std::to_string(getpid()); }
    fs::path Cache() const { return devices.Scratch() / "cache"; }

    void StartPrinter(std::vector<std::string> options = {}, int count = 1) {
        if (count > 1) {
            options.insert(options.begin(), {"--devices", std::to_string(count)});
        }
        emulator = std::make_unique<EmulatorProcess>(devices, "printer", options);
        ASSERT_TRUE(emulator->WaitAttached(count)) << emulator->Output();
    }

    ChildOptions Options(std::vector<std::string> arguments,
                         const fs::path& program = ConsoleProgramPath()) {
        ChildOptions options;
        options.arguments = {program.string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_CACHE_HOME", Cache().string()},
            {"DISPLAY", OwnDisplay()},
            {"WAYLAND_DISPLAY", std::nullopt},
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
                      std::chrono::milliseconds timeout = 30s) {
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
    fs::path lock;
    std::unique_ptr<EmulatorProcess> emulator;
    int runs = 0;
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
    EXPECT_NE(run.err.find("Success!: Success!\nThis DATA was downloaded properly on printer.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Before: SLTA7170\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("After:  SLTA7180\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Updating...\nDo not power off the printer.\n"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();

    // Piped, the progress is plain lines, one per move of ten or more and one at the end.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(Occurrences(run.err, "Upgrade: "), 3u) << run.err;
    for (const char* line : {"Upgrade: 0%\n", "Upgrade: 99%\n", "Upgrade: 100%\n"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    }

    // The printer now holds what the update installs: a check finds nothing to do, and a
    // second update ends with the already-up-to-date status.
    EXPECT_EQ(Run({"check"}).status, 0);
    const RunResult again = Run({"update"});
    EXPECT_EQ(again.status, FindUpdateOutcome(kMessageAlreadyUpToDate)->exitStatus);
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
    const UpdateOutcome* outcome = FindUpdateOutcome(ending.message);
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
    // Before is known once the versions have been read.
    EXPECT_EQ(summary["before"].isString(), ending.readsVersions) << run.out;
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
}

TEST_F(ConsoleProgram, CheckStopsAtAFailureWithItsStatus) {
    StartPrinter({"--menu"});
    const RunResult run = Run({"check"});
    EXPECT_EQ(run.status, FindUpdateOutcome(kMessageMenuShown)->exitStatus);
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

TEST_F(ConsoleProgram, HelpAndVersionGoToStandardOutputAndEndAtOnce) {
    const RunResult help = Run({"update", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND\n", 0), 0u);
    for (const char* part : {"  update ", "  check ", "--json", "-h, --help", "--version",
                             "Exit status:", "  64 ", "  69 "}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // Every status of the table of outcomes is explained.
    for (const UpdateOutcome& outcome : kUpdateOutcomes) {
        EXPECT_NE(help.out.find("\n  " + std::to_string(outcome.exitStatus) + " "),
                  std::string::npos)
            << outcome.name;
    }
    EXPECT_EQ(help.err, "");

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              "hlr7300-lut-update-cli (KORVANDELL HLR7300 LUT Update Tool) 1.0.0");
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
    EXPECT_EQ(run.err, "Error: Velqport.dll Not Found.\n");
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "library-not-found");
}

// ---------------------------------------------------------------------------------------
// Interruptions, and one run at a time.

TEST_F(ConsoleProgram, SignalBeforeTheTransferEndsTheRunAtOnceWithNothingWritten) {
    // Busy for longer than the poll lasts: the run waits in the status poll.
    StartPrinter({"--busy", "1000"});
    const ChildOptions options = Options({"update", "--json"});
    const std::unique_ptr<ChildProcess> child = Start(options);
    ASSERT_TRUE(emulator->WaitForOutput("status request")) << emulator->Output();

    // Meanwhile a second run of the same user is refused.
    const RunResult second = Run({"check"});
    EXPECT_EQ(second.status, 75) << second.err;
    EXPECT_NE(second.err.find("another update or check is running"), std::string::npos);

    const auto signalled = std::chrono::steady_clock::now();
    child->Signal(SIGINT);
    const RunResult run = Collect(*child, options, 5s);
    ASSERT_TRUE(run.exited);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.err.find("Interrupted by SIGINT before anything was written"), std::string::npos)
        << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "interrupted");
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos);

    // The lock is free again: with the printer gone, the next run gets as far as the count.
    emulator->Kill();
    EXPECT_EQ(Run({"check"}).status, FindUpdateOutcome(kMessageNoPrinter)->exitStatus);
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
    EXPECT_NE(run.err.find("Success!: Success!"), std::string::npos) << run.err;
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
    EXPECT_EQ(run.status, FindUpdateOutcome(kMessageFailed)->exitStatus) << run.err;
    EXPECT_NE(run.err.find("SIGTERM received: the update cannot be interrupted now"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "failed");
}

// ---------------------------------------------------------------------------------------
// The progress on a terminal.

TEST_F(ConsoleProgram, OnATerminalTheProgressIsOneLineRewrittenInPlace) {
    StartPrinter();
    const ChildOptions options = Options({"update"});
    std::vector<char*> argv;
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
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
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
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
        output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(terminal);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(ExitStatus(status), 0) << output;

    const std::string full = "Upgrade [" + std::string(30, '#') + "] 100%";
    const std::string empty = "Upgrade [" + std::string(30, '.') + "]   0%";
    EXPECT_NE(output.find(empty), std::string::npos) << output;
    EXPECT_NE(output.find("\r\x1b[K" + full), std::string::npos) << output;
    // Lines written meanwhile go above the bar, which is drawn again below them.
    EXPECT_NE(output.find("\r\x1b[KAfter:  SLTA7180\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Upgrade: "), std::string::npos) << output;
    // The bar's line ends once, when the transfer is over.
    EXPECT_NE(output.find(full + "\r\nSuccess!: Success!"), std::string::npos) << output;
}

}  // namespace
