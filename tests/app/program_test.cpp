// The program as a whole process: one instance per user and desktop, and where it finds
// the device library. Each test lays out its own copy of the program with a
// lib/hlr7300-lut-update/ beside its bin/, as an installation has, and its own runtime
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/lut_update_app.h"
#include "lut_version.h"
#include "platform/system/single_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

fs::path BuiltProgram() {
    return fs::path(FromEnvironment("LUT_TEST_BIN_DIR")) / "hlr7300-lut-update";
}

fs::path BuiltLibrary(const std::string& fileName) {
    return fs::path(FromEnvironment("LUT_TEST_LIB_DIR")) / fileName;
}

class InstalledProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder :
             {"bin", "lib", "lib/hlr7300-lut-update", "run", "devices", "elsewhere", "cache"}) {
            fs::create_directories(root / folder);
            fs::permissions(root / folder, fs::perms::owner_all, fs::perm_options::replace);
        }
        ASSERT_TRUE(fs::exists(BuiltProgram())) << BuiltProgram();
        fs::copy_file(BuiltProgram(), root / "bin" / "hlr7300-lut-update");
        // The lock lives in the user's own runtime directory under the base of them all,
        // whatever XDG_RUNTIME_DIR says: here the base is this test's own, as the guard's
        // setting for it allows, so that a desktop's real one is never written. A desktop of
        // this test's own keeps its lock apart from any other test's.
        fs::create_directories(RuntimeBase() / std::to_string(getuid()));
        fs::permissions(RuntimeBase() / std::to_string(getuid()), fs::perms::owner_all,
                        fs::perm_options::replace);
        ScopedEnvironment desktop;
        for (const auto& [name, value] : Environment()) {
            desktop.Set(name.c_str(), value);
        }
        std::string problem;
        lock = SingleInstanceGuard::LockPathFor(kSingleInstanceName, problem);
        ASSERT_EQ(fs::path(lock).parent_path(), RuntimeBase() / std::to_string(getuid()))
            << problem;
    }

    void TearDown() override { children.clear(); }

    static std::string OwnDisplay() { return ":" + std::to_string(getpid()); }

    void InstallLibrary(const std::string& builtFileName, const fs::path& into) {
        fs::copy_file(BuiltLibrary(builtFileName), into / "libvelqport.so",
                      fs::copy_options::overwrite_existing);
    }

    // The installed program's environment: its own runtime, cache and device directories, the
    // canary of the fake library, this test's display, and nothing that would find another
    // library.
    std::map<std::string, std::optional<std::string>> Environment() const {
        return {
            {"QT_QPA_PLATFORM", std::string("offscreen")},
            {"HLR7300_RUN_USER_BASE", RuntimeBase().string()},
            {"XDG_RUNTIME_DIR", (root / "run").string()},
            {"XDG_CACHE_HOME", (root / "cache").string()},
            {"VELQPORT_DEVICE_DIR", (root / "devices").string()},
            {"LUT_CANARY_FILE", (root / "canary").string()},
            {"DISPLAY", OwnDisplay()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"LD_LIBRARY_PATH", std::nullopt},
        };
    }

    ChildProcess& Start(const fs::path& workingDirectory = {},
                        const std::map<std::string, std::optional<std::string>>& changes = {},
                        const std::vector<std::string>& arguments = {}) {
        ChildOptions options;
        options.arguments = {(root / "bin" / "hlr7300-lut-update").string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = Environment();
        for (const auto& [name, value] : changes) {
            options.environment[name] = value;
        }
        options.workingDirectory = workingDirectory.string();
        options.outputFile = (root / ("output-" + std::to_string(children.size()))).string();
        outputs.push_back(options.outputFile);
        children.push_back(std::make_unique<ChildProcess>(options));
        return *children.back();
    }

    // Whether some process holds the single-instance lock of this test's desktop.
    bool LockHeld() const {
        const int descriptor = open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) {
            return false;
        }
        const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(descriptor);
        return held;
    }

    bool CanaryLoaded() const { return fs::exists(root / "canary"); }

    fs::path LibraryDirectory() const { return root / "lib" / "hlr7300-lut-update"; }
    fs::path RuntimeBase() const { return root / "run-users"; }

    TemporaryDirectory scratch{"lut-program"};
    const fs::path root = scratch.Path();
    fs::path lock;
    std::vector<std::unique_ptr<ChildProcess>> children;
    std::vector<std::string> outputs;
};

TEST_F(InstalledProgram, SecondStartEndsSilentlyWhileTheFirstRuns) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    ChildProcess& first = Start();
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return LockHeld(); }));

    ChildProcess& second = Start();
    ASSERT_TRUE(second.WaitForExit(kProcessPatience)) << "the second instance kept running";
    EXPECT_EQ(ReadWholeFile(outputs[1]), "");
    // It ended of its own accord while the first still ran and held the lock, not after it.
    EXPECT_TRUE(WIFEXITED(second.Status()));
    EXPECT_FALSE(first.HasExited());
    EXPECT_TRUE(LockHeld());
}

// Without a runtime directory a start is as silent as with one: the window system, which
// would complain of the missing directory, comes up without a word, and a second start ends
// without one.
TEST_F(InstalledProgram, StartsSilentlyWithoutARuntimeDirectory) {
    InstallLibrary("libfakevelqport_complete.so", LibraryDirectory());
    ChildProcess& first = Start({}, {{"XDG_RUNTIME_DIR", std::nullopt}});
    // The library is loaded once the window system is up.
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return CanaryLoaded(); }))
        << ReadWholeFile(outputs[0]);
    ASSERT_TRUE(LockHeld());
    ChildProcess& second = Start({}, {{"XDG_RUNTIME_DIR", std::nullopt}});
    EXPECT_TRUE(second.WaitForExit(kProcessPatience));
    EXPECT_EQ(ReadWholeFile(outputs[1]), "");
    EXPECT_FALSE(first.HasExited());
    EXPECT_EQ(ReadWholeFile(outputs[0]), "");
}

// Other spellings of the same desktop, and another runtime directory or none, find the
// guard of the first start.
TEST_F(InstalledProgram, EveryStartOfTheUserOnTheDesktopFindsTheSameGuard) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    ChildProcess& first = Start();
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return LockHeld(); }));
    const std::string number = std::to_string(getpid());
    const std::vector<std::map<std::string, std::optional<std::string>>> starts = {
        {{"DISPLAY", ":" + number + ".0"}, {"XDG_RUNTIME_DIR", std::nullopt}},
        {{"DISPLAY", "unix:" + number}, {"XDG_RUNTIME_DIR", (root / "elsewhere").string()}},
        {{"DISPLAY", "unix:" + number + ".0"}}};
    for (const auto& changes : starts) {
        ChildProcess& again = Start({}, changes);
        EXPECT_TRUE(again.WaitForExit(kProcessPatience))
            << "start " << children.size() - 1 << " kept running";
        EXPECT_EQ(ReadWholeFile(outputs.back()), "");
    }
    EXPECT_FALSE(first.HasExited());
}

TEST_F(InstalledProgram, GuardThatCannotBeMadeIsExplainedInOneLine) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    fs::create_directory(lock);
    ChildProcess& program = Start();
    ASSERT_TRUE(program.WaitForExit(kProcessPatience));
    // Not the silent 0 of a second copy: the program could not make sure it is the only one.
    EXPECT_TRUE(WIFEXITED(program.Status()));
    EXPECT_EQ(WEXITSTATUS(program.Status()), kExitLockRefused);
    const std::string output = ReadWholeFile(outputs.back());
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("cannot make sure that only one copy runs"), std::string::npos) << output;
    EXPECT_NE(output.find(lock.string()), std::string::npos) << output;
}

TEST_F(InstalledProgram, WithoutAReachableDisplaySaysSoInOneLine) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(":987654")}) {
        ChildProcess& program =
            Start({}, {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", display}});
        ASSERT_TRUE(program.WaitForExit(kProcessPatience));
        EXPECT_TRUE(WIFEXITED(program.Status()));
        EXPECT_NE(WEXITSTATUS(program.Status()), 0);
        const std::string output = ReadWholeFile(outputs.back());
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find("hlr7300-lut-update-cli update"), std::string::npos) << output;
    }
}

// On a terminal without a display they print and end, without the guard or the library.
TEST_F(InstalledProgram, HelpAndVersionPrintWithoutADisplay) {
    // The stand-in library says when it is loaded: these options must not load it.
    InstallLibrary("libfakevelqport_complete.so", LibraryDirectory());
    const std::map<std::string, std::optional<std::string>> noDisplay = {
        {"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}};
    const struct {
        std::vector<std::string> arguments;
        std::string begins;
    } cases[] = {
        {{"--help"}, "Usage: hlr7300-lut-update [OPTION]\n"},
        {{"-h"}, "Usage: hlr7300-lut-update [OPTION]\n"},
        {{"--version"},
         std::string("hlr7300-lut-update (KORVANDELL HLR7300 LUT Update Tool) ") + LUT_VERSION +
             "\n"},
        {{"--version", "--help"}, "Usage: hlr7300-lut-update [OPTION]\n"},
    };
    for (const auto& entry : cases) {
        ChildProcess& program = Start({}, noDisplay, entry.arguments);
        ASSERT_TRUE(program.WaitForExit(5s)) << entry.arguments.front();
        EXPECT_TRUE(WIFEXITED(program.Status()));
        EXPECT_EQ(WEXITSTATUS(program.Status()), 0) << entry.arguments.front();
        EXPECT_EQ(ReadWholeFile(outputs.back()).rfind(entry.begins, 0), 0u)
            << ReadWholeFile(outputs.back());
    }
    EXPECT_FALSE(CanaryLoaded());
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(InstalledProgram, StartAfterTheFirstWasKilledRunsNormally) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    ChildProcess& first = Start();
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return LockHeld(); }));
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitForExit(kProcessPatience));
    EXPECT_FALSE(LockHeld());

    ChildProcess& next = Start();
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return LockHeld() || next.HasExited(); }));
    EXPECT_FALSE(next.HasExited());
    EXPECT_TRUE(LockHeld());
}

TEST_F(InstalledProgram, TwentySimultaneousStartsLeaveExactlyOneRunning) {
    InstallLibrary("libvelqport.so", LibraryDirectory());
    for (int i = 0; i < 20; ++i) {
        Start();
    }
    auto exited = [&] {
        int count = 0;
        for (auto& child : children) {
            count += child->HasExited() ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return exited() >= 19; }))
        << exited() << " ended";
    EXPECT_EQ(exited(), 19);
    EXPECT_TRUE(LockHeld());
    // Each of the others ended of its own accord, silently, not by a crash.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i]->HasExited()) {
            EXPECT_TRUE(WIFEXITED(children[i]->Status())) << "start " << i;
            EXPECT_EQ(ReadWholeFile(outputs[i]), "") << "start " << i;
        }
    }
}

// The canary library notes every load of itself; first show that the mechanism works with
// the library in its proper place, then that the same library in the current directory is
// never picked up when the proper place is empty.
TEST_F(InstalledProgram, LoadsTheLibraryBesideTheProgram) {
    InstallLibrary("libfakevelqport_complete.so", LibraryDirectory());
    ChildProcess& program = Start(root / "elsewhere");
    EXPECT_TRUE(WaitUntil(kProcessPatience, [&] { return CanaryLoaded(); }));
    EXPECT_FALSE(program.HasExited());
}

TEST_F(InstalledProgram, NeverLoadsALibraryFromTheCurrentDirectory) {
    InstallLibrary("libfakevelqport_complete.so", root / "elsewhere");
    ChildProcess& program = Start(root / "elsewhere");
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return LockHeld(); }));
    EXPECT_FALSE(WaitUntil(2s, [&] { return CanaryLoaded(); }));
    // Without a library it shows its message and waits for the user.
    EXPECT_FALSE(program.HasExited());
}

TEST_F(InstalledProgram, WithoutTheLibrarySaysWhereItLookedWhileTheBoxWaits) {
    ChildProcess& program = Start();
    const std::string own = LibraryDirectory().string();
    EXPECT_TRUE(WaitUntil(kProcessPatience, [&] {
        return ReadWholeFile(outputs.back()).find(own) != std::string::npos;
    })) << ReadWholeFile(outputs.back());
    const std::string said = ReadWholeFile(outputs.back());
    EXPECT_EQ(said.rfind("hlr7300-lut-update: Velqport.dll Not Found.\n"
                         "hlr7300-lut-update: libvelqport.so is not in the program's own library "
                         "directory " +
                             own,
                         0),
              0u)
        << said;
    EXPECT_FALSE(program.HasExited());
}

// The stop signals are watched from the moment they are blocked: the box of a refused library,
// which waits for a user who may be gone, does not hold off a logout or a service stop.
TEST_F(InstalledProgram, AStopEndsTheProgramWhileTheStartUpBoxWaits) {
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        ChildProcess& program = Start();
        ASSERT_TRUE(WaitUntil(kProcessPatience, [&] {
            return ReadWholeFile(outputs.back()).find("Velqport.dll Not Found.") !=
                   std::string::npos;
        })) << ReadWholeFile(outputs.back());
        EXPECT_FALSE(program.HasExited()) << "the box did not wait";
        program.Signal(signalNumber);
        ASSERT_TRUE(program.WaitForExit(kProcessPatience)) << "signal " << signalNumber;
        ASSERT_TRUE(WIFEXITED(program.Status())) << program.Status();
        EXPECT_EQ(WEXITSTATUS(program.Status()), 128 + signalNumber);
    }
}

// Started with a standard stream closed, the program's own files do not take its number:
// what it says of a refused library reaches none of them.
TEST_F(InstalledProgram, ClosedStandardStreamsLendTheirNumbersToNoFile) {
    // A library that loads, and is refused: the program says so on standard error.
    InstallLibrary("libfakevelqport_without_usbopenbulk.so", LibraryDirectory());
    ChildOptions options;
    // Standard error alone closed: the first file the program opens would take its number.
    options.arguments = {"/bin/bash", "-c", "exec \"$LUT_PROGRAM\" 2>&-"};
    options.environment = Environment();
    options.environment["LUT_PROGRAM"] = (root / "bin" / "hlr7300-lut-update").string();
    children.push_back(std::make_unique<ChildProcess>(options));
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] { return CanaryLoaded(); }));
    const auto someFileHeardIt = [&] {
        std::vector<fs::path> files = {lock};
        for (const char* folder : {"run", "cache", "run-users"}) {
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(root / folder, error)) {
                files.push_back(entry.path());
            }
        }
        return std::any_of(files.begin(), files.end(), [](const fs::path& file) {
            return ReadWholeFile(file.string()).find("Not Found") != std::string::npos;
        });
    };
    EXPECT_FALSE(WaitUntil(2s, someFileHeardIt));
    // It waits for the user to close its box.
    EXPECT_FALSE(children.back()->HasExited());
}

TEST(ProgramRunPath, HasNoEmptyOrRelativeEntries) {
    const std::string command = "readelf -d '" + BuiltProgram().string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) {
        output += chunk.data();
    }
    std::istringstream lines(output);
    std::string line;
    int runPaths = 0;
    while (std::getline(lines, line)) {
        if (line.find("(RUNPATH)") == std::string::npos &&
            line.find("(RPATH)") == std::string::npos) {
            continue;
        }
        ++runPaths;
        const auto open = line.find('[');
        const auto close = line.rfind(']');
        ASSERT_NE(open, std::string::npos);
        std::stringstream entries(line.substr(open + 1, close - open - 1));
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            EXPECT_FALSE(entry.empty()) << line;
            EXPECT_TRUE(entry.rfind("$ORIGIN", 0) == 0 || entry.rfind('/', 0) == 0) << entry;
        }
        // A trailing colon is an empty entry too.
        EXPECT_NE(line[close - 1], ':') << line;
    }
    EXPECT_EQ(runPaths, 1) << output;
}

}  // namespace
