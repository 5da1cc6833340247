// The window program as a whole process against the printer emulator, its Download pressed by
// a clicker loaded into it: a stop signal while the printer is written waits for the
// verification and the history line and then ends the program with the signal's status; one
// before the first data frame ends it at once, with nothing written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/lut_update_app.h"
#include "platform/single_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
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

    std::unique_ptr<ChildProcess> StartProgram() {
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
    std::string ProgramOutput() const {
        return ReadWholeFile((devices.Scratch() / "program.out").string());
    }

    TestDeviceRoot devices;
    std::unique_ptr<EmulatorProcess> emulator;
};

TEST_F(WindowSignals, ASignalDuringTheTransferEndsTheProgramOnlyAfterTheVerification) {
    // The third data frame is handled late, which holds the press in the transfer.
    StartPrinter({"--slow-frame", "data:3", "--delay", "1500"});
    const std::unique_ptr<ChildProcess> program = StartProgram();
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after"))
        << emulator->Output() << ProgramOutput();
    program->Signal(SIGTERM);
    // Without a click on the ending's box.
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << emulator->Output() << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), 143) << ProgramOutput();
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    EXPECT_NE(emulator->Output().find("version request (first name SLTA7180)"), std::string::npos)
        << emulator->Output();
    // The start before the first data frame, and the end.
    const std::string history = History();
    EXPECT_EQ(Occurrences(history, "\n"), 2u) << history;
    EXPECT_EQ(Occurrences(history, "\"event\":\"ended\""), 1u) << history;
    EXPECT_NE(history.find("\"message_id\":2024"), std::string::npos) << history;
    EXPECT_NE(ProgramOutput().find("SIGTERM received during the update"), std::string::npos)
        << ProgramOutput();
}

TEST_F(WindowSignals, ASignalWhileTheEndingsBoxWaitsEndsTheProgramWithoutAClick) {
    StartPrinter({});
    const std::unique_ptr<ChildProcess> program = StartProgram();
    // The line goes into the history as the ending's box comes up, before it waits; the
    // printer is still counted as written until the box is closed.
    ASSERT_TRUE(
        WaitUntil(30s, [this] { return Occurrences(History(), "\"event\":\"ended\"") == 1; }))
        << emulator->Output() << ProgramOutput();
    EXPECT_FALSE(program->HasExited());
    program->Signal(SIGINT);
    ASSERT_TRUE(program->WaitForExit(30s)) << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), 130) << ProgramOutput();
    EXPECT_EQ(Occurrences(History(), "\n"), 2u) << History();
    EXPECT_NE(History().find("\"message_id\":2024"), std::string::npos) << History();
}

TEST_F(WindowSignals, ASignalBeforeTheFirstDataFrameEndsTheProgramAtOnce) {
    // The versions before the transfer are answered late: the press stands before it.
    StartPrinter({"--slow-frame", "version:1", "--delay", "3000"});
    const std::unique_ptr<ChildProcess> program = StartProgram();
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after"))
        << emulator->Output() << ProgramOutput();
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->WaitForExit(kProcessPatience)) << emulator->Output() << ProgramOutput();
    EXPECT_EQ(ExitStatus(program->Status()), 143) << ProgramOutput();
    // Ended before the printer answered the versions: nothing came after that request.
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos) << emulator->Output();
    EXPECT_EQ(emulator->Output().find("replied"), std::string::npos) << emulator->Output();
}

}  // namespace
