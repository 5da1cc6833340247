// The console program with its output on a pipe that is full and never read: the update goes
// on with its own waits and leaves the printer whole, a stop asked before the first data frame
// still ends the run at once with no data frame written, and every command's wait for its
// reader ends at once on a stop. And the file that metrics writes, in a directory that others
// may write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/system/file_descriptor.h"
#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/history_entries.h"

using namespace std::chrono_literals;

namespace {

// Whether the process's main thread has the stop signals blocked, as the program has them from
// its first step, and is blocked in a poll, as a wait for a reader is.
bool WaitsInPoll(pid_t pid) {
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t blocked = status.find("SigBlk:");
    if (blocked == std::string::npos) {
        return false;
    }
    const unsigned long long mask = std::stoull(status.substr(blocked + 7), nullptr, 16);
    if ((mask & (1ULL << (SIGTERM - 1))) == 0) {
        return false;
    }
    std::istringstream call(ReadWholeFile("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    call >> number;
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

// A named pipe of one page with a reader that never reads, filled to within room bytes of full:
// a program that writes there finds it taking almost nothing, or nothing at all.
class FullFifo {
  public:
    explicit FullFifo(const fs::path& path, int room = 60) : path(path) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            return;
        }
        reader.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const FileDescriptor filler(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!reader.Valid() || !filler.Valid()) {
            return;
        }
        const int size = fcntl(filler.Get(), F_SETPIPE_SZ, 4096);
        if (size <= room) {
            return;
        }
        const std::string bytes(static_cast<std::size_t>(size - room), 'x');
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

    fs::path StateHome() const { return devices.Scratch() / "state"; }

    // The child, seen to wait for its reader (after the condition, where one is given), is
    // sent SIGTERM; its exit status once it has ended.
    template <typename Condition>
    int StoppedWhileWaiting(ChildProcess& child, Condition condition) {
        const bool waiting =
            WaitUntil(kProcessPatience, [&] { return condition() && WaitsInPoll(child.Pid()); });
        EXPECT_TRUE(waiting);
        EXPECT_FALSE(child.HasExited()) << "ended with " << ExitStatus(child.Status());
        child.Signal(SIGTERM);
        EXPECT_TRUE(child.WaitForExit(kProcessPatience));
        return child.HasExited() ? ExitStatus(child.Status()) : -1;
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

TEST_F(ConsoleOnBlockedOutput, EveryCommandThatWaitsForItsReaderEndsAtOnceOnAStop) {
    // A history of one run, for history to show.
    const fs::path history = HistoryFileUnder(StateHome());
    fs::create_directories(history.parent_path());
    fs::permissions(StateHome(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(history.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(history)
        << R"({"event":"ended","time":"2027-01-01T10:00:00.000Z","run":"r1","program":)"
        << R"("hlr7300-lut-update-cli","command":"update","id":"virtual:p","before":"SLTA7170",)"
        << R"("after":"SLTA7180","message_id":2006,"outcome":"updated","detail":"",)"
        << R"("written":true,"exit_status":0,"elapsed_ms":5000})" << '\n';
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},  {"--version"},         {"list"},    {"list", "--json"},
        {"history"}, {"history", "--json"}, {"metrics"}, {"update", "--help"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        FullFifo full(devices.Scratch() / ("full-stdout-" + std::to_string(runs)), 0);
        ASSERT_TRUE(full.ready);
        ChildOptions options = Options(command);
        options.outputFile = full.path.string();
        const fs::path errors = devices.Scratch() / ("stopped-" + std::to_string(runs) + ".err");
        ChildProcess child(options, errors.string());
        // Nothing was written to a printer: the stop ends the command with 128 + 15.
        EXPECT_EQ(StoppedWhileWaiting(child, [] { return true; }), 143)
            << ReadWholeFile(errors.string());
    }
}

TEST_F(ConsoleOnBlockedOutput, AStopThatEndsTheWaitForTheSummaryLeavesTheRunItsOwnStatus) {
    StartPrinter();
    {
        // An update whose summary nobody reads: written and verified, it ends as it recorded.
        FullFifo full(devices.Scratch() / "full-summary", 0);
        ASSERT_TRUE(full.ready);
        ChildOptions options = Options({"update", "--json"});
        options.outputFile = full.path.string();
        ChildProcess child(options, (devices.Scratch() / "update.err").string());
        const auto recorded = [&] {
            return HistoryEventsOf(HistoryEntriesUnder(StateHome()), "ended").size() == 1;
        };
        EXPECT_EQ(StoppedWhileWaiting(child, recorded), 0) << emulator->Output();
        const std::vector<QJsonObject> ended =
            HistoryEventsOf(HistoryEntriesUnder(StateHome()), "ended");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended.front()["outcome"].toString(), "updated");
        EXPECT_EQ(ended.front()["exit_status"].toInt(), 0);
    }
    StartPrinter();
    {
        // A check whose table nobody reads: it found an update needed, and says so.
        FullFifo full(devices.Scratch() / "full-table", 0);
        ASSERT_TRUE(full.ready);
        ChildOptions options = Options({"check"});
        options.outputFile = full.path.string();
        const fs::path errors = devices.Scratch() / "check.err";
        ChildProcess child(options, errors.string());
        const auto versionsRead = [&] {
            return ReadWholeFile(errors.string()).find("Before:") != std::string::npos;
        };
        EXPECT_EQ(StoppedWhileWaiting(child, versionsRead), 2) << ReadWholeFile(errors.string());
        const std::vector<QJsonObject> ended =
            HistoryEventsOf(HistoryEntriesUnder(StateHome()), "ended");
        ASSERT_EQ(ended.size(), 2u);
        EXPECT_EQ(ended.back()["command"].toString(), "check");
        EXPECT_EQ(ended.back()["exit_status"].toInt(), 2);
    }
}

TEST_F(ConsoleOnBlockedOutput,
       AStopDuringTheLastWaitForStandardErrorLeavesAVerifiedUpdateItsStatus) {
    StartPrinter();
    FullFifo full(devices.Scratch() / "full-stderr");
    ASSERT_TRUE(full.ready);
    const ChildOptions options = Options({"update", "--json"});
    ChildProcess child(options, full.path.string());
    // The summary is out: what is left is the short wait for the lines standard error holds.
    const auto summaryOut = [&] {
        return ReadWholeFile(options.outputFile).find("\"outcome\"") != std::string::npos;
    };
    EXPECT_EQ(StoppedWhileWaiting(child, summaryOut), 0);
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadWholeFile(options.outputFile)))
            .object();
    EXPECT_EQ(summary["exit_status"].toInt(), 0);
    EXPECT_EQ(summary["outcome"].toString(), "updated");
}

TEST_F(ConsoleOnBlockedOutput, MetricsReplaceALinkThatAnotherUserPlantedAndNeverWriteThroughIt) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv, to plant the link as another user";
    }
    // A directory that everyone may write, sticky as /tmp is. The other user is started in it,
    // since the test's own directories above it are private.
    const fs::path shared = devices.Scratch() / "textfile";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const fs::path owned = devices.Scratch() / "owned-by-root";
    std::ofstream(owned) << "root's own\n";
    fs::permissions(owned, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    const fs::path destination = shared / "printers.prom";

    ChildOptions plant;
    plant.arguments = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                       "--clear-groups",   "/bin/ln",       "-s",
                       owned.string(),     "printers.prom"};
    plant.workingDirectory = shared.string();
    ChildProcess planter(plant);
    ASSERT_TRUE(planter.WaitForExit(kProcessPatience));
    ASSERT_EQ(ExitStatus(planter.Status()), 0);
    struct stat link {};
    ASSERT_EQ(lstat(destination.c_str(), &link), 0);
    ASSERT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(link.st_uid, 65534u);

    const Ended metrics = Run(Options({"metrics", "--output", destination.string()}),
                              (devices.Scratch() / "metrics.err").string());
    ASSERT_TRUE(metrics.exited);
    EXPECT_EQ(metrics.status, 0) << ReadWholeFile((devices.Scratch() / "metrics.err").string());
    // The file the link pointed to is as it was; the name holds the metrics, a file of its own.
    EXPECT_EQ(ReadWholeFile(owned.string()), "root's own\n");
    EXPECT_EQ(fs::status(owned).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    struct stat replaced {};
    ASSERT_EQ(lstat(destination.c_str(), &replaced), 0);
    EXPECT_TRUE(S_ISREG(replaced.st_mode));
    EXPECT_EQ(replaced.st_uid, 0u);
    EXPECT_EQ(replaced.st_mode & 07777, 0644u);
    EXPECT_NE(ReadWholeFile(destination.string()).find("hlr7300_printers 0"), std::string::npos);
    // Nothing else is left in the directory.
    EXPECT_EQ(Entries(shared), std::vector<std::string>{"printers.prom"});
}

}  // namespace
