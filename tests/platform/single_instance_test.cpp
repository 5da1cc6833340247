#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/single_instance.h"

namespace fs = std::filesystem;

namespace {

// Sets or removes environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
  public:
    void Set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            Apply(it->first.c_str(), it->second);
        }
    }

  private:
    static void Apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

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
        SingleInstanceGuard guard("Some Tool");
        ASSERT_EQ(guard.result(), SingleInstanceGuard::Result::Acquired);
        const fs::path directory = fs::path(guard.lockPath()).parent_path();
        EXPECT_NE(directory, runtime);
        struct stat info {};
        ASSERT_EQ(stat(directory.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
}
