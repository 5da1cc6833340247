// A child started without a shell of its own: its two outputs apart, read without waiting, its
// ending, and a start that fails with its reason.
#include "platform/system/spawned_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

namespace {

// Reads both outputs until they end, waiting at most a bound many times what a loaded machine
// needs; false when they did not end within it.
bool ReadToTheEnd(SpawnedProcess& process, std::string& output, std::string& errors) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!process.OutputEnded()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        const int descriptors[] = {process.OutputDescriptor(), process.ErrorDescriptor()};
        WaitForInput(descriptors, 1000);
        process.ReadAvailable(output, errors);
    }
    return true;
}

TEST(SpawnedProcess, KeepsItsOutputsApartAndGivesItsStatus) {
    SpawnedProcess process;
    // Its input is /dev/null: cat ends at once with nothing to copy.
    ASSERT_TRUE(process.Start("/bin/sh", {"sh", "-c", "cat; printf out; printf err >&2; exit 3"}))
        << process.Error();
    std::string output;
    std::string errors;
    ASSERT_TRUE(ReadToTheEnd(process, output, errors));
    EXPECT_EQ(output, "out");
    EXPECT_EQ(errors, "err");
    ASSERT_TRUE(process.Reap());
    EXPECT_TRUE(process.Exited());
    EXPECT_EQ(process.ExitStatus(), 3);
    EXPECT_FALSE(process.Reap());
}

TEST(SpawnedProcess, ASignalEndsItAndIsReported) {
    SpawnedProcess process;
    ASSERT_TRUE(process.Start("/bin/sh", {"sh", "-c", "echo started; exec sleep 60"}));
    std::string output;
    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output.empty() && std::chrono::steady_clock::now() < deadline) {
        const int descriptors[] = {process.OutputDescriptor()};
        WaitForInput(descriptors, 1000);
        process.ReadAvailable(output, errors);
    }
    ASSERT_EQ(output, "started\n");
    ASSERT_TRUE(process.Signal(SIGTERM));
    ASSERT_TRUE(ReadToTheEnd(process, output, errors));
    ASSERT_TRUE(process.Reap());
    EXPECT_FALSE(process.Exited());
    EXPECT_EQ(process.EndingSignal(), SIGTERM);
}

TEST(SpawnedProcess, AProgramThatIsNotThereIsNotStartedAndSaysWhy) {
    SpawnedProcess process;
    // Never looked up in PATH: a bare name is a file in the current directory.
    EXPECT_FALSE(process.Start("hlr7300-no-such-program", {"hlr7300-no-such-program"}));
    EXPECT_NE(process.Error().find("No such file"), std::string::npos) << process.Error();
    EXPECT_EQ(process.OutputDescriptor(), -1);
    EXPECT_FALSE(process.Reap());
}

}  // namespace
