// Which directories are the user's alone: the one check that the lock of the window and the
// history log share.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/private_directory.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_current_directory.h"

namespace {

namespace fs = std::filesystem;

using named_rows::PrintTo;

// The user each row is judged for is a fixed number, not the uid running the test, so the rows
// give the same answer for whoever runs them; the row with kUser + 1 relies on it for its 1001.
constexpr uid_t kUser = 1000;

struct StatusCase {
    const char* name;
    mode_t mode;
    uid_t owner;
    // What the reason says; empty for a directory of the user's alone.
    const char* why;
};

class UsersAlone : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UsersAlone, OnlyTheUsersOwnDirectoryThatNobodyElseCanWrite) {
    // Zeroed and filled by hand: only type, permissions and owner decide, so a row can describe
    // root's directory without one on disk.
    struct stat status {};
    status.st_mode = GetParam().mode;
    status.st_uid = GetParam().owner;
    EXPECT_EQ(WhyNotUsersAlone(status, kUser), GetParam().why);
}

// Only the write bits 0022 count against a directory: 0755 leaves none, 0770 leaves 0020 and 0707
// leaves 0002. With 01777 both are set and the reason names others, sticky bit or not. The link's
// 0777 is reported as a link, so the type is judged before the permissions.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsersAlone,
    ::testing::Values(
        StatusCase{"Private", S_IFDIR | 0700, kUser, ""},
        StatusCase{"ReadableByAll", S_IFDIR | 0755, kUser, ""},
        StatusCase{"OfAnotherUser", S_IFDIR | 0700, kUser + 1, "belongs to user 1001"},
        StatusCase{"OfRoot", S_IFDIR | 0700, 0, "belongs to user 0"},
        StatusCase{"WritableByItsGroup", S_IFDIR | 0770, kUser, "is writable by its group"},
        StatusCase{"WritableByOthers", S_IFDIR | 0707, kUser, "is writable by others"},
        StatusCase{"StickyAndWritableByAll", S_IFDIR | 01777, kUser, "is writable by others"},
        StatusCase{"SymbolicLink", S_IFLNK | 0777, kUser, "is a symbolic link"},
        StatusCase{"RegularFile", S_IFREG | 0600, kUser, "is not a directory"}),
    named_rows::RowName{});

TEST(PrivateDirectory, WhatIsOpenedIsWhatIsCheckedAndAMissingOneSaysSo) {
    const ScopedCurrentDirectory scratch;
    const fs::path own = scratch.Path() / "own";
    std::string problem;
    ASSERT_TRUE(MakePrivateDirectories((own / "below").string(), problem)) << problem;
    // Starts as true, so that the check below proves the call wrote it.
    bool missing = true;
    EXPECT_TRUE(OpenPrivateDirectory(own.string(), getuid(), problem, &missing).Valid()) << problem;
    EXPECT_FALSE(missing);

    fs::create_directory_symlink(own, scratch.Path() / "link");
    EXPECT_FALSE(
        OpenPrivateDirectory((scratch.Path() / "link").string(), getuid(), problem, &missing)
            .Valid());
    // Something is there, though refused: missing tells an absent directory from an unfit one.
    EXPECT_FALSE(missing);
    EXPECT_NE(problem.find("link is not a directory of this user's alone: it is a symbolic link"),
              std::string::npos)
        << problem;

    EXPECT_FALSE(
        OpenPrivateDirectory((scratch.Path() / "none").string(), getuid(), problem, &missing)
            .Valid());
    EXPECT_TRUE(missing);

    // Someone else's: the owner is told.
    EXPECT_FALSE(OpenPrivateDirectory(own.string(), getuid() + 1, problem).Valid());
    EXPECT_NE(problem.find("belongs to user " + std::to_string(getuid())), std::string::npos)
        << problem;
}

}  // namespace
