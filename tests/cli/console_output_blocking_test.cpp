// The console program with standard error on a pipe that is full and never read: the update
// goes on with its own waits and leaves the printer whole, and a stop asked before the first
// data frame still ends the run at once with no data frame written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <string>

#include "platform/file_descriptor.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"

using namespace std::chrono_literals;

namespace {

fs::path ConsoleProgramPath() {
    const char* bin = std::getenv("LUT_TEST_BIN_DIR");
    return fs::path(bin != nullptr ? bin : ".") / "hlr7300-lut-update-cli";
}

int ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1000 + WTERMSIG(waitStatus);
}

// A named pipe of one page with a reader that never reads, filled to within 60 bytes of full:
// a program that writes its standard error there finds it taking almost nothing.
class FullFifo {
  public:
    explicit FullFifo(const fs::path& path) : path(path) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            return;
        }
        reader.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const FileDescriptor filler(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!reader.Valid() || !filler.Valid()) {
            return;
        }
        const int size = fcntl(filler.Get(), F_SETPIPE_SZ, 4096);
        if (size <= 60) {
            return;
        }
        const std::string bytes(static_cast<std::size_t>(size - 60), 'x');
        ready =
            write(filler.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    const fs::path path;
    bool ready = false;

  private:
    // Held open for the test's length, so that what is in the pipe stays there unread.
    FileDescriptor reader;
};

class ConsoleOnBlockedOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(ConsoleProgramPath())) << ConsoleProgramPath();
        runtime = devices.Scratch() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    }

    void StartPrinter(std::vector<std::string> options = {}) {
        emulator.reset();
        emulator = std::make_unique<EmulatorProcess>(
            devices, "printer" + std::to_string(printers++), std::move(options));
        ASSERT_TRUE(emulator->WaitAttached()) << emulator->Output();
    }

    ChildOptions Options(std::vector<std::string> arguments) {
        ChildOptions options;
        options.arguments = {ConsoleProgramPath().string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"XDG_STATE_HOME", (devices.Scratch() / "state").string()},
            {"LD_LIBRARY_PATH", std::nullopt},
        };
        options.workingDirectory = devices.Scratch().string();
        options.outputFile = (devices.Scratch() / ("run-" + std::to_string(runs++) + ".out"));
        return options;
    }

    struct Ended {
        bool exited = false;
        int status = -1;
        std::chrono::steady_clock::duration took{};
        std::string out;
    };

    // Runs the program with standard error on errorPath (a file, or the full pipe).
    Ended Run(const ChildOptions& options, const std::string& errorPath,
              std::chrono::milliseconds limit = kProcessPatience) {
        const auto started = std::chrono::steady_clock::now();
        ChildProcess child(options, errorPath);
        Ended ended;
        ended.exited = child.WaitForExit(limit);
        ended.took = std::chrono::steady_clock::now() - started;
        ended.status = ended.exited ? ExitStatus(child.Status()) : -1;
        ended.out = ReadWholeFile(options.outputFile);
        return ended;
    }

    TestDeviceRoot devices;
    fs::path runtime;
    std::unique_ptr<EmulatorProcess> emulator;
    int printers = 0;
    int runs = 0;
};

TEST_F(ConsoleOnBlockedOutput, AFullStandardErrorHoldsUpNeitherTheUpdateNorItsWaits) {
    // The same update with standard error taken at once, for the time it needs.
    StartPrinter();
    const Ended free =
        Run(Options({"update", "--verbose"}), (devices.Scratch() / "free.err").string());
    ASSERT_TRUE(free.exited);
    ASSERT_EQ(free.status, 0) << ReadWholeFile((devices.Scratch() / "free.err").string());

    StartPrinter();
    FullFifo full(devices.Scratch() / "full-stderr");
    ASSERT_TRUE(full.ready);
    const Ended blocked = Run(Options({"update", "--verbose", "--json"}), full.path.string());
    ASSERT_TRUE(blocked.exited) << emulator->Output();
    EXPECT_EQ(blocked.status, 0) << emulator->Output();
    // All thirteen segments written and read back, and the summary whole on standard output.
    EXPECT_EQ(Occurrences(emulator->Output(), ": version now "), 13u) << emulator->Output();
    EXPECT_NE(emulator->Output().find("version request (first name SLTA7180)"), std::string::npos)
        << emulator->Output();
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(blocked.out)).object();
    EXPECT_EQ(summary["outcome"].toString(), "updated") << blocked.out;
    // A generous bound: what it needs unblocked, ten times over.
    EXPECT_LT(blocked.took, free.took * 10);
    // The printer holds what the update installs.
    const Ended check = Run(Options({"check"}), (devices.Scratch() / "check.err").string());
    EXPECT_EQ(check.status, 0) << ReadWholeFile((devices.Scratch() / "check.err").string());
}

TEST_F(ConsoleOnBlockedOutput, AStopBeforeTheFirstDataFrameEndsTheRunWhateverTheOutputDoes) {
    // The versions before the transfer are answered late: the run stands just before the
    // "Before:" line and the transfer.
    StartPrinter({"--slow-frame", "version:1", "--delay", "3000"});
    FullFifo full(devices.Scratch() / "full-stderr");
    ASSERT_TRUE(full.ready);
    const ChildOptions options = Options({"update", "--json"});
    ChildProcess child(options, full.path.string());
    ASSERT_TRUE(emulator->WaitForOutput("slow: handled after")) << emulator->Output();
    child.Signal(SIGTERM);
    child.Signal(SIGTERM);
    ASSERT_TRUE(child.WaitForExit(kProcessPatience)) << emulator->Output();
    EXPECT_EQ(ExitStatus(child.Status()), 143);
    EXPECT_EQ(emulator->Output().find("data frame"), std::string::npos) << emulator->Output();
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadWholeFile(options.outputFile)))
            .object();
    EXPECT_EQ(summary["outcome"].toString(), "stopped-before-writing");
}

}  // namespace
