#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/single_instance.h"
#include "tests/support/scoped_environment.h"

namespace fs = std::filesystem;

namespace {

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = fs::temp_directory_path() / ("lut-guard-" + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        environment.Set("XDG_RUNTIME_DIR", runtime.string());
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        environment.Set("DISPLAY", std::string(":7"));
    }
    void TearDown() override { fs::remove_all(runtime); }

    fs::path runtime;
    ScopedEnvironment environment;
};

}  // namespace

TEST_F(SingleInstance, SecondGuardOfTheSameNameAndDisplayFindsTheFirst) {
    SingleInstanceGuard first("Some Tool");
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired);
    EXPECT_EQ(fs::path(first.lockPath()).parent_path(), runtime);
    SingleInstanceGuard second("Some Tool");
    EXPECT_EQ(second.result(), SingleInstanceGuard::Result::AlreadyRunning);
}

TEST_F(SingleInstance, GuardGoesAwayWithItsHolder) {
    { SingleInstanceGuard first("Some Tool"); }
    SingleInstanceGuard again("Some Tool");
    EXPECT_EQ(again.result(), SingleInstanceGuard::Result::Acquired);
}

TEST_F(SingleInstance, OtherDisplaysAndOtherNamesAreIndependent) {
    SingleInstanceGuard first("Some Tool");
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired);
    SingleInstanceGuard otherName("Some Other Tool");
    EXPECT_EQ(otherName.result(), SingleInstanceGuard::Result::Acquired);
    environment.Set("DISPLAY", std::string(":8"));
    SingleInstanceGuard otherDisplay("Some Tool");
    EXPECT_EQ(otherDisplay.result(), SingleInstanceGuard::Result::Acquired);
}

TEST_F(SingleInstance, NameCannotLeaveTheLockDirectory) {
    SingleInstanceGuard guard("../../etc/evil name");
    ASSERT_EQ(guard.result(), SingleInstanceGuard::Result::Acquired);
    EXPECT_EQ(fs::path(guard.lockPath()).parent_path(), runtime);
}

// Unset, or shared with others, the runtime directory gives way to a private one of our own.
TEST_F(SingleInstance, FallsBackToAPrivateDirectoryWhenTheRuntimeDirectoryIsUnusable) {
    for (const bool unset : {true, false}) {
        if (unset) {
            environment.Set("XDG_RUNTIME_DIR", std::nullopt);
        } else {
            environment.Set("XDG_RUNTIME_DIR", runtime.string());
            fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
        }
        std::optional<SingleInstanceGuard> guard(std::in_place, "Some Tool");
        ASSERT_EQ(guard->result(), SingleInstanceGuard::Result::Acquired);
        const fs::path lock = guard->lockPath();
        const fs::path directory = lock.parent_path();
        EXPECT_NE(directory, runtime);
        struct stat info {};
        ASSERT_EQ(stat(directory.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
        // The fallback directory is the real one; leave no lock of ours in it.
        guard.reset();
        fs::remove(lock);
    }
}
