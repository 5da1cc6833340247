// The window program as a whole process against the printer emulator, its Download pressed by
// a clicker loaded into it: a stop signal while the printer is written waits for the
// verification and the history line and then ends the program with the status of the press,
// which the line gives too; one before the first data frame ends it at once, with nothing
// written and the stop in the history.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/lut_update_app.h"
#include "platform/system/single_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_environment.h"

using namespace std::chrono_literals;

namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

int ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1000 + WTERMSIG(waitStatus);
}

class WindowSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"run", "cache", "state"}) {
            fs::create_directories(devices.Scratch() / folder);
            fs::permissions(devices.Scratch() / folder, fs::perms::owner_all,
                            fs::perm_options::replace);
        }
        ASSERT_TRUE(fs::exists(Program())) << Program();
        ASSERT_TRUE(fs::exists(Clicker())) << Clicker();
        // The lock goes into a runtime directory of this test's own, under a base of the
        // users' runtime directories that the guard's setting moves here, never into a real
        // one.
        fs::create_directories(RuntimeBase() / std::to_string(getuid()));
        fs::permissions(RuntimeBase() / std::to_string(getuid()), fs::perms::owner_all,
                        fs::perm_options::replace);
        ScopedEnvironment desktop;
        desktop.Set("HLR7300_RUN_USER_BASE", RuntimeBase().string());
        desktop.Set("WAYLAND_DISPLAY", std::nullopt);
        desktop.Set("DISPLAY", Display());
        desktop.Set("XDG_CACHE_HOME", (devices.Scratch() / "cache").string());
        std::string problem;
        const std::string lock = SingleInstanceGuard::LockPathFor(kSingleInstanceName, problem);
        ASSERT_EQ(fs::path(lock).parent_path(), RuntimeBase() / std::to_string(getuid()))
            << problem;
    }

    fs::path RuntimeBase() const { return devices.Scratch() / "run-users"; }

    static fs::path Program() {
        return fs::path(FromEnvironment("LUT_TEST_BIN_DIR")) / "hlr7300-lut-update";
    }
    static fs::path Clicker() {
        return fs::path(FromEnvironment("LUT_TEST_LIB_DIR")) / "libdownload_clicker.so";
    }
    static std::string Display() { return ":" + std::to_string(getpid()); }

    void StartPrinter(std::vector<std::string> options) {
        emulator = std::make_unique<EmulatorProcess>(devices, "printer", std::move(options));
        ASSERT_TRUE(emulator->WaitAttached()) << emulator->Output();
    }

    // Presses Download that many times, closing the box of each press but the last.
    std::unique_ptr<ChildProcess> StartProgram(int presses = 1) {
        ChildOptions options;
        options.arguments = {Program().string()};
        options.environment = {
            {"QT_QPA_PLATFORM", std::string("offscreen")},
            {"HLR7300_RUN_USER_BASE", RuntimeBase().string()},
            {"XDG_RUNTIME_DIR", (devices.Scratch() / "run").string()},
            {"XDG_CACHE_HOME", (devices.Scratch() / "cache").string()},
            {"XDG_STATE_HOME", (devices.Scratch() / "state").string()},
            {"DISPLAY", Display()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"LD_LIBRARY_PATH", std::nullopt},
            {"LD_PRELOAD", Clicker().string()},
            {"LUT_CLICKER_PRESSES", std::to_string(presses)},
            // Under the sanitizers their runtime need not come first for the clicker.
            {"ASAN_OPTIONS", std::string("verify_asan_link_order=0")},
        };
        options.workingDirectory = devices.Scratch().string();
        options.outputFile = (devices.Scratch() / "program.out").string();
        return std::make_unique<ChildProcess>(options);
    }

    std::string History() const {
        return ReadWholeFile(
            (devices.Scratch() / "state" / "hlr7300-lut-update" / "history.jsonl").string());
    }
    std::vector<QJsonObject> Entries() const {
        return HistoryEntriesUnder(devices.Scratch() / "state");
    }
    std::string ProgramOutput() const {
        return ReadWholeFile((devices.Scratch() / "program.out").string());
    }

    TestDeviceRoot devices;
    std::unique_ptr<EmulatorProcess> emulator;
};

TEST_F(WindowSignals, ASignalDuringTheTransferEndsTheProgramWithThePressesStatusAfterIt) {
    // The third data frame is handled late, which holds the press in the transfer.
    StartPrinter({"--slow-frame", "data:3", "--delay", "1500"});
    const std::unique_ptr<ChildProcess> program = StartProgram();
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after"))
        << emulator->Output() << ProgramOutput();
    program->Signal(SIGTERM);
    // Without a click on the ending's box.
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << emulator->Output() << ProgramOutput();
    // The printer was written and verified: the update's own status, not the signal's.
    EXPECT_EQ(ExitStatus(program->Status()), 0) << ProgramOutput();
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    EXPECT_NE(emulator->Output().find("version request (first name SLTA7180)"), std::string::npos)
        << emulator->Output();
    // The start before the first data frame, and the end.
    const std::string history = History();
    EXPECT_EQ(Occurrences(history, "\n"), 2u) << history;
    EXPECT_EQ(Occurrences(history, "\"event\":\"ended\""), 1u) << history;
    EXPECT_NE(history.find("\"message_id\":2024"), std::string::npos) << history;
    EXPECT_NE(history.find("\"exit_status\":0,"), std::string::npos) << history;
    EXPECT_NE(ProgramOutput().find("SIGTERM received during the update"), std::string::npos)
        << ProgramOutput();
}

// Once a press has its ending in the history, a stop while its box waits ends the program
// without a click, with the status that the line gives: the press's, whether it wrote or not.
using named_rows::PrintTo;

struct BoxWaiting {
    const char* name;
    bool printerAttached;
    int signalNumber;
    int messageId;
    int status;
    std::size_t lines;
};

constexpr BoxWaiting kBoxesWaiting[] = {
    {"Updated", true, SIGINT, 2024, 0, 2},
    {"NoPrinter", false, SIGTERM, 2000, 20, 1},
};

class WindowSignalsWhileABoxWaits : public WindowSignals,
                                    public ::testing::WithParamInterface<BoxWaiting> {};

TEST_P(WindowSignalsWhileABoxWaits, EndTheProgramWithThePressesStatus) {
    const BoxWaiting& row = GetParam();
    if (row.printerAttached) {
        StartPrinter({});
    }
    const std::unique_ptr<ChildProcess> program = StartProgram();
    // The line goes into the history as the ending's box comes up, before it waits.
    ASSERT_TRUE(WaitUntil(kProcessPatience, [this] {
        return HistoryEventsOf(Entries(), "ended").size() == 1;
    })) << ProgramOutput();
    EXPECT_FALSE(program->HasExited());
    program->Signal(row.signalNumber);
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), row.status) << ProgramOutput();
    const std::vector<QJsonObject> entries = Entries();
    ASSERT_EQ(entries.size(), row.lines) << History();
    EXPECT_EQ(entries.back()["message_id"].toInt(), row.messageId);
    EXPECT_EQ(entries.back()["exit_status"].toInt(-1), row.status);
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowSignalsWhileABoxWaits, ::testing::ValuesIn(kBoxesWaiting),
                         named_rows::RowName{});

TEST_F(WindowSignals, ASignalBeforeTheFirstDataFrameEndsTheProgramAtOnce) {
    // The versions before the transfer are answered late, later than the device library
    // waits for a reply: the press stands before the transfer, in a read that would end in
    // message 2004 if the stop waited for it.
    StartPrinter({"--slow-frame", "version:1", "--delay", "8000"});
    const std::unique_ptr<ChildProcess> program = StartProgram();
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after"))
        << emulator->Output() << ProgramOutput();
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << emulator->Output() << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), 143) << ProgramOutput();
    // Ended before the printer answered the versions: nothing came after that request.
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos) << emulator->Output();
    EXPECT_EQ(emulator->Output().find("replied"), std::string::npos) << emulator->Output();
    // As the console has it: the stop is the press's ending, and its status the program's.
    const std::vector<QJsonObject> entries = Entries();
    ASSERT_EQ(entries.size(), 1u) << History();
    EXPECT_EQ(entries[0]["event"].toString(), "ended");
    EXPECT_EQ(entries[0]["outcome"].toString(), "stopped-before-writing");
    EXPECT_EQ(entries[0]["exit_status"].toInt(-1), 143);
    EXPECT_FALSE(entries[0]["written"].toBool(true));
}

// A first press that wrote its printer leaves nothing that holds off a stop in the next one:
// stopped before its first data frame, the second press ends the program at once, with its
// own line in the history and nothing more written.
TEST_F(WindowSignals, ASecondPressStoppedBeforeItsFirstFrameEndsTheProgramAtOnce) {
    // The third version request is the second press's first: the first press read the
    // versions before and after its transfer. Late beyond the device library's wait for a
    // reply, as above.
    StartPrinter({"--slow-frame", "version:3", "--delay", "8000"});
    const std::unique_ptr<ChildProcess> program = StartProgram(2);
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after"))
        << emulator->Output() << ProgramOutput();
    program->Signal(SIGHUP);
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << emulator->Output() << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), 129) << ProgramOutput();
    // The first press's thirteen data frames, and no reply to the stopped press's request.
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    EXPECT_EQ(Occurrences(emulator->Output(), "version request"), 3u) << emulator->Output();
    const std::vector<QJsonObject> entries = Entries();
    ASSERT_EQ(entries.size(), 3u) << History();
    EXPECT_EQ(entries[1]["outcome"].toString(), "updated");
    EXPECT_EQ(entries[1]["exit_status"].toInt(-1), 0);
    EXPECT_EQ(entries[2]["event"].toString(), "ended");
    EXPECT_EQ(entries[2]["outcome"].toString(), "stopped-before-writing");
    EXPECT_EQ(entries[2]["exit_status"].toInt(-1), 129);
    EXPECT_FALSE(entries[2]["written"].toBool(true));
    EXPECT_NE(entries[2]["run"], entries[1]["run"]);
}

}  // namespace
