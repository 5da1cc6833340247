// The main of every test program: the program's built-in resources, as the tool's own
// programs hand them over; Qt's offscreen platform, so that windows can be created without a
// display; and GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/resources.h"
#include "res/built_in_resources.h"

int main(int argc, char** argv) {
    UseProgramResources(BuiltInResources());
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Test programs sit in the build's bin/ beside the tool and the emulator, with the
    // device library in ../lib/hlr7300-lut-update; tests find them through these two
    // variables.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        setenv("LUT_TEST_BIN_DIR", self.parent_path().c_str(), 0);
        setenv("LUT_TEST_LIB_DIR",
               (self.parent_path().parent_path() / "lib" / "hlr7300-lut-update").c_str(), 0);
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
