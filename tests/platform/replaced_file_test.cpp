/*
 * Checks the replacing of a whole file by name: the path is first split into a directory to open
 * and a last component to replace, then new text takes the place of whatever that name holds. The
 * tests look at the directory afterwards as well as at the result, since a replacement must leave
 * no helper file behind, whether it succeeds or fails. A failure is told by a false return
 * together with a reason.
 */
#include "platform/system/replaced_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/emulated_printer.h"
#include "tests/support/temporary_directory.h"

namespace {

// The directory and name are compared only for a valid path; the refused rows leave them empty.
struct PathCase {
    std::string path;
    bool valid;
    std::string directory;
    std::string name;
};

TEST(ReplacedFile, APathIsTakenApartIntoTheDirectoryToOpenAndTheNameToReplace) {
    const PathCase cases[] = {
        {"printers.prom", true, ".", "printers.prom"},
        {"/printers.prom", true, "/", "printers.prom"},
        {"/var/lib/textfile/printers.prom", true, "/var/lib/textfile", "printers.prom"},
        {"../up/x", true, "../up", "x"},
        {"", false, "", ""},
        {"textfile/", false, "", ""},
        {"/", false, "", ""},
        {"textfile/.", false, "", ""},
        {"textfile/..", false, "", ""},
        {"..", false, "", ""},
    };
    // A bare name gets "." as its directory, and "/printers.prom" keeps "/" where cutting at the
    // slash would leave nothing. A path ending in a slash, "." or ".." has no name that a file
    // could take.
    for (const PathCase& example : cases) {
        SCOPED_TRACE(example.path);
        ReplacedFileName parts;
        std::string reason;
        ASSERT_EQ(SplitReplacedFilePath(example.path, parts, reason), example.valid);
        if (example.valid) {
            EXPECT_EQ(parts.directory, example.directory);
            EXPECT_EQ(parts.name, example.name);
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
}

TEST(ReplacedFile, ALinkAtTheNameIsReplacedAsALinkAndWhatItPointsToIsLeftAlone) {
    const TemporaryDirectory scratch("lut-replaced");
    const fs::path target = scratch.Path() / "someone-elses";
    std::ofstream(target) << "keep me\n";
    const fs::path name = scratch.Path() / "printers.prom";
    fs::create_symlink(target, name);
    // With this mask a file created as 0644 would come out as 0600, so the check of the
    // permissions below fails unless the mode is set apart from creation. The mask belongs to the
    // whole process, hence it is put back before the first assertion that can leave the test.
    const mode_t previous = umask(077);
    std::string reason;
    const bool replaced = ReplaceFile(name.string(), "hlr7300_printers 1\n", 0644, reason);
    umask(previous);
    ASSERT_TRUE(replaced) << reason;
    EXPECT_EQ(ReadWholeFile(target.string()), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(ReadWholeFile(name.string()), "hlr7300_printers 1\n");
    // For the collector to read, whatever the umask.
    EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    // A file there is replaced the same way, and nothing else is left beside it.
    ASSERT_TRUE(ReplaceFile(name.string(), "hlr7300_printers 2\n", 0644, reason)) << reason;
    EXPECT_EQ(ReadWholeFile(name.string()), "hlr7300_printers 2\n");
    EXPECT_EQ(Entries(scratch.Path()),
              (std::vector<std::string>{"printers.prom", "someone-elses"}));
}

TEST(ReplacedFile, ANameThatCannotBeReplacedIsLeftAsItWasWithTheReasonAndNothingBeside) {
    const TemporaryDirectory scratch("lut-replaced");
    const fs::path directory = scratch.Path() / "printers.prom";
    // A file cannot be renamed over a directory, so the failure comes at the last step, when the
    // new text may already be written beside it.
    fs::create_directory(directory);
    std::ofstream(directory / "inside") << "x";
    std::string reason;
    EXPECT_FALSE(ReplaceFile(directory.string(), "text\n", 0644, reason));
    EXPECT_NE(reason.find("cannot put it in place"), std::string::npos) << reason;
    EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"printers.prom"});

    // Emptied so that the next check reads only what the second call says.
    reason.clear();
    EXPECT_FALSE(ReplaceFile((scratch.Path() / "missing" / "x").string(), "text\n", 0644, reason));
    EXPECT_NE(reason.find("cannot open its directory"), std::string::npos) << reason;
}

}  // namespace
