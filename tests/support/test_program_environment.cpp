#include "tests/support/test_program_environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/system/resources.h"
#include "res/built_in_resources.h"

namespace fs = std::filesystem;

namespace {

// The history the programs keep in the real home: the tests must leave it as they found it.
fs::path RealHistory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/') {
        return fs::path(state) / "hlr7300-lut-update" / "history.jsonl";
    }
    return home != nullptr
               ? fs::path(home) / ".local" / "state" / "hlr7300-lut-update" / "history.jsonl"
               : fs::path();
}

std::optional<std::uintmax_t> SizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? std::nullopt : std::optional<std::uintmax_t>(size);
}

// The state directory of the test program that started this one, for a death test's child.
constexpr const char* kOwnStateVariable = "LUT_TEST_STATE_HOME";

// A private directory at path, made when missing.
bool MakePrivateDirectory(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error)) {
        std::fprintf(stderr, "cannot make the test's directory %s\n", path.c_str());
        return false;
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
    return !error;
}

// The suite gives each test a temporary directory and a base of the users' runtime
// directories of its own, by name: they are made here, before anything is put in them, the
// latter with this user's runtime directory in it, so that the programs' locks go there.
bool MakeGivenDirectories() {
    for (const char* variable : {"TMPDIR", "HLR7300_RUN_USER_BASE"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] != '/') {
            continue;
        }
        fs::path directory = value;
        if (std::string(variable) == "HLR7300_RUN_USER_BASE") {
            directory /= std::to_string(getuid());
        }
        if (!MakePrivateDirectory(directory)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TestProgramEnvironment::TestProgramEnvironment() {
    UseProgramResources(BuiltInResources());
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Test programs sit in the build's bin/ beside the tool and the emulator, with the
    // device library in ../lib/hlr7300-lut-update; tests find them through these two
    // variables.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
        setenv("LUT_TEST_LIB_DIR",
               (self.parent_path().parent_path() / "lib" / "hlr7300-lut-update").c_str(), 0);
    }
    realHistory = RealHistory();
    realHistorySize = SizeOf(realHistory);
    if (!MakeGivenDirectories()) {
        return;
    }
    // A test program that a death test starts again runs inside its parent's state
    // directory: it may end before any destructor runs, and its parent removes the directory.
    if (const char* inherited = std::getenv(kOwnStateVariable);
        inherited != nullptr && inherited[0] == '/' && fs::is_directory(inherited, error)) {
        state = inherited;
        ownsState = false;
        setenv("XDG_STATE_HOME", inherited, 1);
        return;
    }
    // A fresh XDG_STATE_HOME for this test program and every process it starts, removed at
    // the end.
    std::string pattern = (fs::temp_directory_path(error) / "lut-test-state-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        state = pattern;
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv(kOwnStateVariable, state.c_str(), 1);
    } else {
        std::fputs("cannot make a state directory for the tests\n", stderr);
    }
}

TestProgramEnvironment::~TestProgramEnvironment() {
    std::error_code ignored;
    if (!state.empty() && ownsState) {
        fs::remove_all(state, ignored);
    }
}

int TestProgramEnvironment::Finish(int testsResult) const {
    if (!realHistory.empty() && SizeOf(realHistory) != realHistorySize) {
        std::fprintf(stderr, "a test wrote into the real history %s\n", realHistory.c_str());
        return 1;
    }
    return testsResult;
}
