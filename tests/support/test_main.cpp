// The main of every test program: the program's built-in resources, as the tool's own
// programs hand them over; Qt's offscreen platform, so that windows can be created without a
// display; a state directory of the program's own; and GoogleTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/resources.h"
#include "res/built_in_resources.h"

namespace {

namespace fs = std::filesystem;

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

// A fresh XDG_STATE_HOME for this test program and every process it starts, removed at the
// end, so that no update run by a test lands in the history of whoever runs the tests.
class OwnStateDirectory {
  public:
    OwnStateDirectory() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "lut-test-state-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            setenv("XDG_STATE_HOME", path.c_str(), 1);
        }
    }
    ~OwnStateDirectory() {
        std::error_code ignored;
        if (!path.empty()) {
            fs::remove_all(path, ignored);
        }
    }
    OwnStateDirectory(const OwnStateDirectory&) = delete;
    OwnStateDirectory& operator=(const OwnStateDirectory&) = delete;

    bool Made() const { return !path.empty(); }

  private:
    fs::path path;
};

}  // namespace

int main(int argc, char** argv) {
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
    const fs::path realHistory = RealHistory();
    const std::optional<std::uintmax_t> realHistorySize = SizeOf(realHistory);
    const OwnStateDirectory state;
    if (!state.Made()) {
        std::fputs("cannot make a state directory for the tests\n", stderr);
        return 1;
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!realHistory.empty() && SizeOf(realHistory) != realHistorySize) {
        std::fprintf(stderr, "a test wrote into the real history %s\n", realHistory.c_str());
        return 1;
    }
    return result;
}
