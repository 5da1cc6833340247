// The lock file a process holds while it lives: found held while it is, free once its holder
// has gone however it went, taken away by whoever finds it free, and never reached through a
// name that leaves its directory.
#include "platform/system/process_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

class ProcessLocks : public ::testing::Test {
  protected:
    TemporaryDirectory scratch{"process-lock"};
    std::string directory = (scratch.Path() / "runs").string();
};

TEST_F(ProcessLocks, AreHeldWhileTheirHolderKeepsThemAndGoAwayWithIt) {
    std::string error;
    {
        ProcessLock lock;
        ASSERT_TRUE(lock.Take(directory, "0123abcd", error)) << error;
        EXPECT_EQ(ProbeProcessLock(directory, "0123abcd", true), ProcessLockState::Held);
        EXPECT_TRUE(fs::exists(fs::path(directory) / "0123abcd.lock"));
        // The same name cannot be held twice.
        ProcessLock second;
        EXPECT_FALSE(second.Take(directory, "0123abcd", error));
    }
    EXPECT_FALSE(fs::exists(fs::path(directory) / "0123abcd.lock"));
    EXPECT_EQ(ProbeProcessLock(directory, "0123abcd", false), ProcessLockState::Free);
    EXPECT_EQ(ProbeProcessLock((scratch.Path() / "none").string(), "x", false),
              ProcessLockState::Free);
}

// A holder killed leaves its file; the kernel has let go of the lock, so whoever looks finds it
// free, and a prober (or the next holder's clean-up) that may take it away does.
TEST_F(ProcessLocks, OfAKilledHolderAreFreeAndTakenAwayByWhoeverMay) {
    for (const bool byProbe : {true, false}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProcessLock lock;
            std::string error;
            const char done = lock.Take(directory, "killed", error) ? 'y' : 'n';
            (void)!write(ready[1], &done, 1);
            pause();
            _exit(0);
        }
        char done = 0;
        ASSERT_EQ(read(ready[0], &done, 1), 1);
        close(ready[0]);
        close(ready[1]);
        ASSERT_EQ(done, 'y');
        EXPECT_EQ(ProbeProcessLock(directory, "killed", false), ProcessLockState::Held);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const fs::path left = fs::path(directory) / "killed.lock";
        ASSERT_TRUE(fs::exists(left));
        EXPECT_EQ(ProbeProcessLock(directory, "killed", false), ProcessLockState::Free);
        EXPECT_TRUE(fs::exists(left));
        if (byProbe) {
            EXPECT_EQ(ProbeProcessLock(directory, "killed", true), ProcessLockState::Free);
        } else {
            ProcessLock held;
            std::string error;
            ASSERT_TRUE(held.Take(directory, "held", error)) << error;
            RemoveFreeProcessLocks(directory);
            EXPECT_TRUE(fs::exists(fs::path(directory) / "held.lock"));
        }
        EXPECT_FALSE(fs::exists(left)) << byProbe;
    }
}

TEST_F(ProcessLocks, NamesThatCouldLeaveTheDirectoryAreRefused) {
    std::ofstream(scratch.Path() / "precious.lock") << "keep\n";
    std::string error;
    ProcessLock lock;
    for (const char* name : {"../precious", "a/b", "", ".", "a b"}) {
        EXPECT_FALSE(IsProcessLockName(name)) << name;
        EXPECT_FALSE(lock.Take(directory, name, error)) << name;
        EXPECT_EQ(ProbeProcessLock(directory, name, true), ProcessLockState::Unknown) << name;
    }
    EXPECT_TRUE(fs::exists(scratch.Path() / "precious.lock"));
    EXPECT_TRUE(IsProcessLockName("0f3a-B_9"));
}

}  // namespace
