/*
 * Checks that one user runs a named tool once per desktop, by way of a lock file. The desktop's
 * spelling is brought to one form, a directory of the user's alone is chosen, and the guard takes
 * the lock at the path made from the two and the tool's name. The tests go through guards that
 * meet, end, are killed or are forked, then through the spelling, the choice of directory and the
 * cache directory it falls back to. Most of this is steered by environment variables, which belong
 * to the whole process, so they are set before a guard or path is asked for.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/display_name.h"
#include "platform/system/single_instance.h"
#include "platform/system/user_directories.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;

namespace {

// Each test's own desktop, so that its locks meet no other test's.
std::string OwnDisplayNumber() {
    // No two running processes share a pid, so test programs running side by side get different
    // desktops even where they use the user's real lock directory.
    return std::to_string(getpid());
}

// Guards with a lock directory of the test's own.
class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        // A Wayland name outranks DISPLAY when the desktop is named, so left set it would make
        // every DISPLAY below count for nothing.
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        environment.Set("DISPLAY", ":" + OwnDisplayNumber());
    }
    std::string Locks() const { return locks.Path().string(); }

    ScopedEnvironment environment;
    TemporaryDirectory locks{"lut-locks"};
};

}  // namespace

TEST_F(SingleInstance, SecondGuardOfTheSameNameAndDisplayFindsTheFirst) {
    SingleInstanceGuard first("Some Tool", Locks());
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired) << first.failure();
    EXPECT_EQ(fs::path(first.lockPath()).parent_path(), locks.Path());
    // Both guards live in one process, so the lock has to conflict between two openings of the
    // file, not just between two processes.
    SingleInstanceGuard second("Some Tool", Locks());
    EXPECT_EQ(second.result(), SingleInstanceGuard::Result::AlreadyRunning);
}

// Other spellings of the desktop, and any runtime directory or none, name the same lock in
// the user's own place.
TEST_F(SingleInstance, EverySpellingAndRuntimeDirectoryNameTheSameLock) {
    // Without a directory of its own the path may fall back to the cache, which this keeps inside
    // the scratch directory.
    environment.Set("XDG_CACHE_HOME", (locks.Path() / "cache").string());
    std::string problem;
    const std::string first = SingleInstanceGuard::LockPathFor("Some Tool", problem);
    ASSERT_FALSE(first.empty()) << problem;
    const TemporaryDirectory runtime("lut-runtime");
    const std::string number = OwnDisplayNumber();
    for (const std::string& display : {":" + number + ".0", "unix:" + number, ":" + number}) {
        // Three spellings, each with XDG_RUNTIME_DIR unset and set, make six paths to compare. A
        // lock that followed that variable would let two runs started from different sessions miss
        // each other.
        for (const std::optional<std::string>& directory :
             {std::optional<std::string>(), std::optional<std::string>(runtime.Path().string())}) {
            environment.Set("DISPLAY", display);
            environment.Set("XDG_RUNTIME_DIR", directory);
            EXPECT_EQ(SingleInstanceGuard::LockPathFor("Some Tool", problem), first)
                << display << " " << directory.value_or("(unset)");
        }
    }
}

TEST_F(SingleInstance, NormalEndRemovesTheLockFileAndFreesTheLock) {
    std::string path;
    {
        SingleInstanceGuard first("Some Tool", Locks());
        ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired) << first.failure();
        // Copied out, since the guard is gone when the path is looked at again.
        path = first.lockPath();
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
    SingleInstanceGuard again("Some Tool", Locks());
    EXPECT_EQ(again.result(), SingleInstanceGuard::Result::Acquired);
}

// A run that was killed leaves its file behind, unlocked: the next run takes it, and
// removes it when it ends.
TEST_F(SingleInstance, FileLeftByAKilledRunIsTakenAndRemoved) {
    std::string problem;
    const std::string path = SingleInstanceGuard::LockPathFor("Some Tool", problem, Locks());
    // An empty file that nobody has locked is just what a killed run leaves, as the kernel drops
    // the lock with the process.
    std::ofstream(path).close();
    {
        SingleInstanceGuard guard("Some Tool", Locks());
        EXPECT_EQ(guard.result(), SingleInstanceGuard::Result::Acquired) << guard.failure();
    }
    EXPECT_FALSE(fs::exists(path));
}

// A guard that ends does not remove a file it no longer holds: the one at the path now is
// another run's, whose lock must stay where a third run finds it.
TEST_F(SingleInstance, EndingLeavesAFileThatReplacedItsOwn) {
    // Held by pointer so that it can end in the middle of the test, while the second guard lives
    // on.
    auto first = std::make_unique<SingleInstanceGuard>("Some Tool", Locks());
    ASSERT_EQ(first->result(), SingleInstanceGuard::Result::Acquired);
    const std::string path = first->lockPath();
    // The first guard still holds its lock, but on a file without a name; the second creates a new
    // file at the path and locks that one.
    fs::remove(path);
    SingleInstanceGuard second("Some Tool", Locks());
    ASSERT_EQ(second.result(), SingleInstanceGuard::Result::Acquired);
    first.reset();
    EXPECT_TRUE(fs::exists(path));
    // Had the first guard removed the file by its path alone, this one would create yet another
    // and be a second holder.
    SingleInstanceGuard third("Some Tool", Locks());
    EXPECT_EQ(third.result(), SingleInstanceGuard::Result::AlreadyRunning);
}

// A child forked from the holder shares its lock; the child's end leaves the lock and its
// file to the holder.
TEST_F(SingleInstance, ForkedChildEndingLeavesTheHoldersLock) {
    auto guard = std::make_unique<SingleInstanceGuard>("Some Tool", Locks());
    ASSERT_EQ(guard->result(), SingleInstanceGuard::Result::Acquired);
    const pid_t child = fork();
    if (child == 0) {
        // Runs the guard's destructor in the child. Parent and child hold the same lock, so
        // unlocking it or removing the file here would take it from the parent as well.
        guard.reset();
        // Leaves without the exit handlers and buffered output inherited from the test program,
        // which are the parent's to run and write.
        _exit(0);
    }
    // Also catches a failed fork, whose -1 passes the branch above.
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(fs::exists(guard->lockPath()));
    SingleInstanceGuard second("Some Tool", Locks());
    EXPECT_EQ(second.result(), SingleInstanceGuard::Result::AlreadyRunning);
}

// Runs that start and end all the time, each opening the file while another may be removing
// it: never do two hold the lock at once.
TEST_F(SingleInstance, RunsThatComeAndGoNeverHoldTheLockTogether) {
    // The threads only count; the checks are made after they have all joined. holders is the
    // number of guards that have the lock at this moment.
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> acquired{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> runs;
    for (int run = 0; run < 6; ++run) {
        runs.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                SingleInstanceGuard guard("Busy Tool", Locks());
                // AlreadyRunning is an expected outcome and is not counted. Failed is not: a file
                // that vanishes between opening and locking must be handled inside the guard.
                if (guard.result() == SingleInstanceGuard::Result::Failed) {
                    ++failed;
                } else if (guard.result() == SingleInstanceGuard::Result::Acquired) {
                    ++acquired;
                    // The increment gives the new value: 1 for a lone holder, 2 when another
                    // thread is still between its own increment and decrement.
                    if (++holders != 1) {
                        ++overlaps;
                    }
                    // Gives the other threads a chance to run while the lock is held, so that an
                    // overlap would show.
                    std::this_thread::yield();
                    // Comes before the guard's destructor at the end of the round. Counted down
                    // after the lock was free, the next holder could see 2 and report an overlap
                    // that never was.
                    --holders;
                }
            }
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    // Without this, 18000 attempts that never got the lock would pass as free of overlaps.
    EXPECT_GT(acquired.load(), 0);
}

TEST_F(SingleInstance, OtherDisplaysAndOtherNamesAreIndependent) {
    SingleInstanceGuard first("Some Tool", Locks());
    ASSERT_EQ(first.result(), SingleInstanceGuard::Result::Acquired);
    SingleInstanceGuard otherName("Some Other Tool", Locks());
    EXPECT_EQ(otherName.result(), SingleInstanceGuard::Result::Acquired);
    // Only one more digit: with pid 1234 the desktops are :1234 and :12341, so a name compared or
    // cut short by its beginning would not tell them apart.
    environment.Set("DISPLAY", ":" + OwnDisplayNumber() + "1");
    SingleInstanceGuard otherDisplay("Some Tool", Locks());
    EXPECT_EQ(otherDisplay.result(), SingleInstanceGuard::Result::Acquired);
}

// Such a name is not refused; it is turned into a single file name, so the guard still works and
// its file lies directly in the lock directory.
TEST_F(SingleInstance, NameCannotLeaveTheLockDirectory) {
    SingleInstanceGuard guard("../../etc/evil name", Locks());
    ASSERT_EQ(guard.result(), SingleInstanceGuard::Result::Acquired);
    EXPECT_EQ(fs::path(guard.lockPath()).parent_path(), locks.Path());
}

TEST_F(SingleInstance, LockThatIsNotAFileOfOursFailsWithTheReason) {
    std::string problem;
    const fs::path lock = SingleInstanceGuard::LockPathFor("Planted Tool", problem, Locks());
    ASSERT_FALSE(lock.empty()) << problem;
    for (const bool asDirectory : {true, false}) {
        // Clears what the round before put there; a link is removed itself, not what it points to.
        fs::remove_all(lock);
        if (asDirectory) {
            fs::create_directory(lock);
        } else {
            // /dev/null can be opened by anyone, so a guard that followed the link would get a
            // file to lock instead of failing.
            fs::create_symlink("/dev/null", lock);
        }
        SingleInstanceGuard guard("Planted Tool", Locks());
        EXPECT_EQ(guard.result(), SingleInstanceGuard::Result::Failed);
        EXPECT_NE(guard.failure().find(lock.string()), std::string::npos) << guard.failure();
    }
}

TEST_F(SingleInstance, GivenDirectoryThatOthersCanWriteToIsRefused) {
    const fs::path shared = locks.Path() / "shared";
    fs::create_directory(shared);
    // Set explicitly, since the umask would take write permission away from a newly created
    // directory.
    fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
    SingleInstanceGuard guard("Some Tool", shared.string());
    EXPECT_EQ(guard.result(), SingleInstanceGuard::Result::Failed);
    EXPECT_NE(guard.failure().find(shared.string()), std::string::npos) << guard.failure();
    // The directory is judged before anything is created in it.
    EXPECT_TRUE(fs::is_empty(shared));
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

// The screen after the dot and the "unix" host are dropped, and :00 becomes :0, while a remote
// host stays part of the name. A display without a number, such as :x.y, is kept whole. The tests
// are named by index because test names may not hold characters such as ":" or ".".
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
        for (const char* folder : {"run", "home"}) {
            // The cache directory below home is left out on purpose, so that a test can see it
            // being made.
            fs::create_directories(base / folder);
            fs::permissions(base / folder, fs::perms::owner_all, fs::perm_options::replace);
        }
    }

    std::string Choose(std::string& problem) const {
        return ChooseLockDirectory(getuid(), (base / "run").string(),
                                   (base / "home" / ".cache").string(), problem);
    }
    // Laid out like the real place, a base with one directory for each uid.
    fs::path Runtime() const { return base / "run" / std::to_string(getuid()); }
    fs::path Fallback() const { return base / "home" / ".cache" / "hlr7300-lut-update"; }

    TemporaryDirectory scratch{"lut-lock-place"};
    // Must stay below scratch: members are initialised in the order they are declared, and this
    // one reads the other.
    const fs::path base = scratch.Path();
};

TEST_F(LockPlace, IsTheUsersOwnRuntimeDirectory) {
    fs::create_directory(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    std::string problem;
    EXPECT_EQ(Choose(problem), Runtime().string());
}

// The base of the runtime directories follows HLR7300_RUN_USER_BASE when it is absolute; the
// directory it leads to is held to the same rule as the real one.
TEST_F(LockPlace, TheBaseOfTheRuntimeDirectoriesCanBeMovedButNotItsRule) {
    ScopedEnvironment environment;
    environment.Set("HLR7300_RUN_USER_BASE", (base / "run").string());
    EXPECT_EQ(RunUserBase(), (base / "run").string());
    fs::create_directory(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    // Sends the second half of the test to Fallback() rather than to the real cache of whoever
    // runs it.
    environment.Set("XDG_CACHE_HOME", (base / "home" / ".cache").string());
    std::string problem;
    const std::string own = SingleInstanceGuard::LockPathFor("Some Tool", problem);
    EXPECT_EQ(fs::path(own).parent_path(), Runtime()) << problem;

    // Open to others: the cache instead.
    fs::permissions(Runtime(), fs::perms::owner_all | fs::perms::others_all,
                    fs::perm_options::replace);
    // The same call gives another answer: the place is judged afresh each time, by the permissions
    // it has now.
    const std::string shared = SingleInstanceGuard::LockPathFor("Some Tool", problem);
    EXPECT_EQ(fs::path(shared).parent_path(), Fallback()) << problem;

    for (const char* ignored : {"", "relative/run"}) {
        environment.Set("HLR7300_RUN_USER_BASE", std::string(ignored));
        EXPECT_EQ(RunUserBase(), "/run/user") << ignored;
    }
}

// Missing, shared with others or only a link: the runtime directory gives way to a private
// one in the user's cache directory, which nobody else can have made.
TEST_F(LockPlace, FallsBackToAPrivateDirectoryInTheCache) {
    // Variant 0 leaves the runtime directory missing, 1 opens it to everyone, and 2 puts a link
    // there.
    for (int variant = 0; variant < 3; ++variant) {
        fs::remove_all(Runtime());
        fs::remove_all(base / "home" / ".cache");
        if (variant == 1) {
            fs::create_directory(Runtime());
            fs::permissions(Runtime(), fs::perms::all, fs::perm_options::replace);
        } else if (variant == 2) {
            fs::create_directory(base / "elsewhere");
            // The link's target would pass by itself, so only the link can be why it is turned
            // down.
            fs::permissions(base / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
            fs::create_directory_symlink(base / "elsewhere", Runtime());
        }
        std::string problem;
        EXPECT_EQ(Choose(problem), Fallback().string()) << variant << ": " << problem;
        struct stat info {};
        // Unlike stat, lstat does not follow a link, so a link left at this place could not pass
        // for a directory.
        ASSERT_EQ(lstat(Fallback().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(LockPlace, RefusesAFallbackThatIsNotTheUsersAloneAndSaysWhy) {
    fs::create_directories(base / "home" / ".cache");
    // The runtime directory is missing in each round, so the choice has to come down to the
    // fallback.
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
        // There is no third place: an unfit fallback yields an empty path and the reason, which
        // names the directory.
        EXPECT_EQ(Choose(problem), "") << variant;
        EXPECT_NE(problem.find(Fallback().string()), std::string::npos) << problem;
    }
    std::string problem;
    // An empty cache path stands for a user without a home directory, and the message has to say
    // so.
    EXPECT_EQ(ChooseLockDirectory(getuid(), (base / "run").string(), "", problem), "");
    EXPECT_NE(problem.find("no home directory"), std::string::npos) << problem;
}

// ---- the user's cache directory ----

namespace {

using named_rows::PrintTo;

// Null and "" differ here: null removes the variable, while "" sets it to nothing, which must be
// ignored like a relative path.
struct CacheRow {
    const char* name;
    const char* xdgCacheHome;  // null: unset
    const char* home;          // null: unset
    const char* expected;      // null: the home directory of the user database, /.cache
};

class UserCache : public ::testing::TestWithParam<CacheRow> {
  protected:
    ScopedEnvironment environment;
};

// The last resort when neither variable gives an absolute path. The home directory is copied into
// a string because getpwuid returns storage that a later call may overwrite; a uid without an
// entry gives an empty string.
std::string DatabaseCache() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? std::string(entry->pw_dir) + "/.cache" : std::string();
}

}  // namespace

TEST_P(UserCache, FollowsTheEnvironmentWhenItNamesAnAbsolutePath) {
    const CacheRow& row = GetParam();
    const auto optional = [](const char* value) {
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    environment.Set("XDG_CACHE_HOME", optional(row.xdgCacheHome));
    environment.Set("HOME", optional(row.home));
    EXPECT_EQ(UserCacheHome(), row.expected != nullptr ? row.expected : DatabaseCache());
}

// XDG_CACHE_HOME is used as it stands, while HOME gets /.cache added. The relative "home" is
// passed over as if unset, so that row ends with the user database just as NeitherSet does.
INSTANTIATE_TEST_SUITE_P(
    Rows, UserCache,
    ::testing::Values(CacheRow{"CacheHomeFirst", "/x/cache", "/x/home", "/x/cache"},
                      CacheRow{"RelativeCacheHomeIsIgnored", "cache", "/x/home", "/x/home/.cache"},
                      CacheRow{"EmptyCacheHomeIsIgnored", "", "/x/home", "/x/home/.cache"},
                      CacheRow{"HomeAlone", nullptr, "/x/home", "/x/home/.cache"},
                      CacheRow{"RelativeHomeIsIgnored", nullptr, "home", nullptr},
                      CacheRow{"NeitherSet", nullptr, nullptr, nullptr}),
    named_rows::RowName{});
