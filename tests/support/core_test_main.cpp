// The main of the test programs that make no window: Qt's core alone, for its event loop,
// timers and JSON.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/test_program_environment.h"

int main(int argc, char** argv) {
    const TestProgramEnvironment environment;
    if (!environment.Ready()) {
        return 1;
    }
    int result = 0;
    {
        QCoreApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return environment.Finish(result);
}
