// The main of the test programs that make windows: a QApplication, on Qt's offscreen platform
// unless the environment names another.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/test_program_environment.h"

int main(int argc, char** argv) {
    const TestProgramEnvironment environment;
    if (!environment.Ready()) {
        return 1;
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return environment.Finish(result);
}
