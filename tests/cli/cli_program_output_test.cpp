// What the console program writes and where, as a whole process against the printer
// emulator: quiet and verbose, readers that go away, closed descriptors, output that cannot
// be written, and the progress on a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "update/run_endings.h"

namespace {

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

}  // namespace
