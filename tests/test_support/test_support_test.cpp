// The helpers that the other tests stand on: a fault here would show up as an obscure failure
// far away, or as a test that passes for the wrong reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using named_rows::PrintTo;

// Only name takes part in the results expected below: the row with value 2 prints as SecondRow
// alone.
struct SampleRow {
    const char* name;
    int value;
};

// GoogleTest says which row failed by its name, in the test's name and in its message.
TEST(NamedRows, AreNamedInTheTestNameAndInGoogleTestsPrintout) {
    const SampleRow row{"SecondRow", 2};
    EXPECT_EQ(::testing::PrintToString(row), "SecondRow");
    // The index 1 passed here must not show in the name, which comes from the row.
    EXPECT_EQ(named_rows::RowName{}(::testing::TestParamInfo<SampleRow>(row, 1)), "SecondRow");
}

TEST(ChildProcessEnvironment, SetsRemovesAndInheritsVariablesForTheChildAlone) {
    ScopedEnvironment environment;
    // These three stand for the cases of a variable left alone, replaced and removed; LUT_ADDED is
    // the fourth, set for the child only.
    environment.Set("LUT_INHERITED", "kept");
    environment.Set("LUT_REPLACED", "old");
    environment.Set("LUT_REMOVED", "present");
    const TemporaryDirectory scratch("lut-child");
    ChildOptions options;
    // Without arguments env prints its own environment, one NAME=value a line, which is why the
    // expected texts end in a newline.
    options.arguments = {"/usr/bin/env"};
    options.environment["LUT_REPLACED"] = "new";
    options.environment["LUT_ADDED"] = "added";
    // nullopt asks for removal. An empty value would still leave LUT_REMOVED= in the output and
    // fail the check for the bare name.
    options.environment["LUT_REMOVED"] = std::nullopt;
    options.outputFile = (scratch.Path() / "output").string();
    ChildProcess child(options);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForExit(kProcessPatience));
    ASSERT_EQ(child.Status(), 0);

    const std::string output = ReadWholeFile(options.outputFile);
    EXPECT_THAT(output, HasSubstr("LUT_INHERITED=kept\n"));
    EXPECT_THAT(output, HasSubstr("LUT_REPLACED=new\n"));
    EXPECT_THAT(output, Not(HasSubstr("LUT_REPLACED=old")));
    EXPECT_THAT(output, HasSubstr("LUT_ADDED=added\n"));
    EXPECT_THAT(output, Not(HasSubstr("LUT_REMOVED")));
    // The changes were the child's: this process's environment is as it was.
    EXPECT_STREQ(std::getenv("LUT_REPLACED"), "old");
    EXPECT_EQ(std::getenv("LUT_ADDED"), nullptr);
}

TEST(ChildProcessEnvironment, ErrorFileAndWorkingDirectoryAreTheChildsOwn) {
    const TemporaryDirectory scratch("lut-child");
    ChildOptions options;
    // One word goes to each stream, so output landing in the wrong file breaks one of the exact
    // comparisons below.
    options.arguments = {"/bin/sh", "-c", "pwd; echo apart >&2"};
    options.workingDirectory = scratch.Path().string();
    options.outputFile = (scratch.Path() / "output").string();
    const std::string errors = (scratch.Path() / "errors").string();
    ChildProcess child(options, errors);
    ASSERT_TRUE(child.WaitForExit(kProcessPatience));
    // The canonical path is expected because a temporary directory reached through a symbolic link
    // has a second spelling, which pwd need not print.
    EXPECT_EQ(ReadWholeFile(options.outputFile), fs::canonical(scratch.Path()).string() + "\n");
    EXPECT_EQ(ReadWholeFile(errors), "apart\n");
}

TEST(TemporaryDirectoryOfATest, IsPrivateAndGoesAwayWithEverythingInIt) {
    // Declared outside the block so that the path is still known once the directory object is
    // gone.
    fs::path made;
    {
        const TemporaryDirectory directory("lut-scratch");
        made = directory.Path();
        // lstat does not follow a symbolic link, so the check below is of the entry itself.
        struct stat info {};
        ASSERT_EQ(lstat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A file inside a subdirectory makes the removal recursive by need: deleting just the top
        // directory would fail as it is not empty.
        fs::create_directories(made / "inner");
        std::ofstream(made / "inner" / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(TemporaryDirectoryOfATestDeathTest, ThatCannotBeMadeEndsTheProgramAtOnceWithTheReason) {
    // The threadsafe style runs the test program afresh for the death test instead of carrying on
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the changed TMPDIR does not reach the other tests.
    // If the constructor returned, the child would exit with 0 and fail the expected exit code.
    EXPECT_EXIT(
        {
            setenv("TMPDIR", "/nonexistent-lut-temporary", 1);
            const TemporaryDirectory directory("lut-scratch");
            std::fprintf(stderr, "went on with %s\n", directory.Path().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "cannot make a temporary directory /nonexistent-lut-temporary/lut-scratch-XXXXXX: No "
        "such file or directory");
}

}  // namespace
