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

// Each test's own desktop, so that its locks meet no other test's in the user's lock place.
std::string OwnDisplayNumber() {
    return std::to_string(getpid());
}

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        environment.Set("DISPLAY", ":" + OwnDisplayNumber());
    }

    ScopedEnvironment environment;
};

}  // namespace

TEST_F(SingleInstance, SecondGuardOfTheSameNameAndDisplayFindsTheFirst) {
    SingleInstanceGuard first("Some Tool");
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired) << first.failure();
    SingleInstanceGuard second("Some Tool");
    EXPECT_EQ(second.result(), SingleInstanceGuard::Result::AlreadyRunning);
}

// Other spellings of the desktop, and any runtime directory or none, find the same lock.
TEST_F(SingleInstance, EverySpellingAndRuntimeDirectoryFindsTheSameLock) {
    SingleInstanceGuard first("Some Tool");
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired) << first.failure();
    const fs::path runtime = fs::temp_directory_path() / ("lut-guard-" + OwnDisplayNumber());
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string number = OwnDisplayNumber();
    for (const std::string& display : {":" + number + ".0", "unix:" + number, ":" + number}) {
        for (const std::optional<std::string>& directory :
             {std::optional<std::string>(), std::optional<std::string>(runtime.string())}) {
            environment.Set("DISPLAY", display);
            environment.Set("XDG_RUNTIME_DIR", directory);
            SingleInstanceGuard again("Some Tool");
            EXPECT_EQ(again.result(), SingleInstanceGuard::Result::AlreadyRunning)
                << display << " " << directory.value_or("(unset)");
            EXPECT_EQ(again.lockPath(), first.lockPath());
        }
    }
    fs::remove_all(runtime);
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
    environment.Set("DISPLAY", ":" + OwnDisplayNumber() + "1");
    SingleInstanceGuard otherDisplay("Some Tool");
    EXPECT_EQ(otherDisplay.result(), SingleInstanceGuard::Result::Acquired);
}

TEST_F(SingleInstance, NameCannotLeaveTheLockDirectory) {
    std::string problem;
    const fs::path expected = SingleInstanceGuard::LockPathFor("Some Tool", problem);
    SingleInstanceGuard guard("../../etc/evil name");
    ASSERT_EQ(guard.result(), SingleInstanceGuard::Result::Acquired);
    EXPECT_EQ(fs::path(guard.lockPath()).parent_path(), expected.parent_path());
}

TEST_F(SingleInstance, LockThatIsNotAFileOfOursFailsWithTheReason) {
    std::string problem;
    const fs::path lock = SingleInstanceGuard::LockPathFor("Planted Tool", problem);
    ASSERT_FALSE(lock.empty()) << problem;
    for (const bool asDirectory : {true, false}) {
        fs::remove_all(lock);
        if (asDirectory) {
            fs::create_directory(lock);
        } else {
            fs::create_symlink("/dev/null", lock);
        }
        SingleInstanceGuard guard("Planted Tool");
        EXPECT_EQ(guard.result(), SingleInstanceGuard::Result::Failed);
        EXPECT_NE(guard.failure().find(lock.string()), std::string::npos) << guard.failure();
    }
    fs::remove_all(lock);
}

// ---- the desktop's one spelling ----

struct DesktopRow {
    const char* wayland;
    const char* display;
    const char* desktop;
};

class DesktopSpelling : public ::testing::TestWithParam<DesktopRow> {};

TEST_P(DesktopSpelling, IsOneForEveryNameOfTheDesktop) {
    EXPECT_EQ(DesktopOf(GetParam().wayland, GetParam().display), GetParam().desktop);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopSpelling,
    ::testing::Values(DesktopRow{"", ":0", ":0"}, DesktopRow{"", ":0.0", ":0"},
                      DesktopRow{"", "unix:0", ":0"}, DesktopRow{"", "unix:0.1", ":0"},
                      DesktopRow{"", ":00", ":0"}, DesktopRow{"", ":1", ":1"},
                      DesktopRow{"", "remote.example:10.0", "remote.example:10"},
                      DesktopRow{"", "", "none"}, DesktopRow{"", ":x.y", ":x.y"},
                      DesktopRow{"wayland-0", ":0", "wayland-wayland-0"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// ---- the place of the locks ----

class LockPlace : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("lut-lock-place-" + std::to_string(getpid()));
        fs::remove_all(base);
        for (const char* folder : {"run", "home"}) {
            fs::create_directories(base / folder);
            fs::permissions(base / folder, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
    void TearDown() override { fs::remove_all(base); }

    std::string Choose(std::string& problem) const {
        return ChooseLockDirectory(getuid(), (base / "run").string(), (base / "home").string(),
                                   problem);
    }
    fs::path Runtime() const { return base / "run" / std::to_string(getuid()); }
    fs::path Fallback() const { return base / "home" / ".cache" / "hlr7300-lut-update"; }

    fs::path base;
};

TEST_F(LockPlace, IsTheUsersOwnRuntimeDirectory) {
    fs::create_directory(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    std::string problem;
    EXPECT_EQ(Choose(problem), Runtime().string());
}

// Missing, shared with others or only a link: the runtime directory gives way to a private
// one in the home directory, which nobody else can have made.
TEST_F(LockPlace, FallsBackToAPrivateDirectoryInTheHome) {
    for (int variant = 0; variant < 3; ++variant) {
        fs::remove_all(Runtime());
        fs::remove_all(base / "home" / ".cache");
        if (variant == 1) {
            fs::create_directory(Runtime());
            fs::permissions(Runtime(), fs::perms::all, fs::perm_options::replace);
        } else if (variant == 2) {
            fs::create_directory(base / "elsewhere");
            fs::permissions(base / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
            fs::create_directory_symlink(base / "elsewhere", Runtime());
        }
        std::string problem;
        EXPECT_EQ(Choose(problem), Fallback().string()) << variant << ": " << problem;
        struct stat info {};
        ASSERT_EQ(lstat(Fallback().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(LockPlace, RefusesAFallbackThatIsNotTheUsersAloneAndSaysWhy) {
    fs::create_directories(base / "home" / ".cache");
    for (int variant = 0; variant < 3; ++variant) {
        fs::remove_all(Fallback());
        if (variant == 0) {
            fs::create_directory(Fallback());
            fs::permissions(Fallback(), fs::perms::all, fs::perm_options::replace);
        } else if (variant == 1) {
            fs::create_directory_symlink(base / "run", Fallback());
        } else if (geteuid() == 0) {
            fs::create_directory(Fallback());
            fs::permissions(Fallback(), fs::perms::owner_all, fs::perm_options::replace);
            ASSERT_EQ(chown(Fallback().c_str(), 65534, 65534), 0);
        } else {
            continue;
        }
        std::string problem;
        EXPECT_EQ(Choose(problem), "") << variant;
        EXPECT_NE(problem.find(Fallback().string()), std::string::npos) << problem;
    }
    std::string problem;
    EXPECT_EQ(ChooseLockDirectory(getuid(), (base / "run").string(), "", problem), "");
    EXPECT_NE(problem.find("no home directory"), std::string::npos) << problem;
}
