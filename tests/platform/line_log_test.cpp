// The log of whole lines: appending, a torn line, the size bound and writers at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/line_log.h"
#include "platform/user_directories.h"
#include "platform/utc_time.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(ReadLogLines(path.string(), lines, error)) << error;
    return lines;
}

// "<writer> <number>" padded to a fixed length, so that sizes are easy to reason about.
std::string NumberedLine(int writer, int number) {
    std::string line = std::to_string(writer) + " " + std::to_string(number);
    line.resize(39, '.');
    return line + '\n';
}

TEST(LineLog, AppendsWholeLinesIntoAPrivateDirectoryItMakes) {
    const ScopedCurrentDirectory scratch;
    const fs::path log = scratch.Path() / "state" / "tool" / "log.jsonl";
    std::string error;
    ASSERT_TRUE(AppendLogLine(log.string(), "first\n", 1 << 20, error)) << error;
    ASSERT_TRUE(AppendLogLine(log.string(), "second\n", 1 << 20, error)) << error;
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"first", "second"}));

    struct stat info {};
    ASSERT_EQ(stat(log.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(LineLog, ALineTornByAFailedWriterKeepsToItselfAndTheNextLineStaysWhole) {
    const ScopedCurrentDirectory scratch;
    const fs::path log = scratch.Path() / "log";
    std::ofstream(log) << "whole\n{\"time\":\"2026";
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"whole", "{\"time\":\"2026"}));

    std::string error;
    ASSERT_TRUE(AppendLogLine(log.string(), "next\n", 1 << 20, error)) << error;
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"whole", "{\"time\":\"2026", "next"}));
}

TEST(LineLog, AMissingLogHasNoLinesAndAnUnreadableOneIsAnError) {
    const ScopedCurrentDirectory scratch;
    EXPECT_TRUE(Lines(scratch.Path() / "none").empty());
    std::vector<std::string> lines;
    std::string error;
    // A directory where the log should be cannot be read as one.
    EXPECT_FALSE(ReadLogLines(scratch.Path().string(), lines, error));
    EXPECT_FALSE(error.empty());
    // Nor written: the line is refused with the reason.
    error.clear();
    EXPECT_FALSE(AppendLogLine(scratch.Path().string(), "line\n", 1 << 20, error));
    EXPECT_NE(error.find(scratch.Path().string()), std::string::npos) << error;
}

TEST(LineLog, PastItsBoundTheLogKeepsOnlyItsNewestLines) {
    const ScopedCurrentDirectory scratch;
    const fs::path log = scratch.Path() / "log";
    constexpr std::uintmax_t kBound = 1000;  // 25 lines of 40 bytes
    for (int number = 0; number < 200; ++number) {
        std::string error;
        ASSERT_TRUE(AppendLogLine(log.string(), NumberedLine(0, number), kBound, error)) << error;
        ASSERT_LE(fs::file_size(log), kBound) << number;
    }
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    // The newest lines, in order and without a gap, the last one written last.
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const int number = 200 - static_cast<int>(lines.size()) + static_cast<int>(index);
        EXPECT_EQ(lines[index] + '\n', NumberedLine(0, number));
    }
    EXPECT_FALSE(fs::exists(log.string() + ".new"));
}

// Several processes append at once, trimming as they go: no line is torn or mixed with
// another, and with room for all of them none is lost.
TEST(LineLog, WritersAtOnceLeaveEveryLineWhole) {
    constexpr int kWriters = 6;
    constexpr int kLinesEach = 150;
    for (const std::uintmax_t bound : {std::uintmax_t{1} << 20, std::uintmax_t{2000}}) {
        SCOPED_TRACE(bound);
        const ScopedCurrentDirectory scratch;
        const fs::path log = scratch.Path() / "log";
        std::vector<pid_t> writers;
        for (int writer = 0; writer < kWriters; ++writer) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (int number = 0; number < kLinesEach; ++number) {
                    std::string error;
                    if (!AppendLogLine(log.string(), NumberedLine(writer, number), bound, error)) {
                        _exit(1);
                    }
                }
                _exit(0);
            }
            writers.push_back(pid);
        }
        for (const pid_t pid : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::vector<std::string> lines = Lines(log);
        const std::regex shape(R"(([0-9]) ([0-9]+)\.+)");
        std::vector<int> lastOf(kWriters, -1);
        for (const std::string& line : lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
            ASSERT_EQ(line.size(), 39u) << line;
            const int writer = std::stoi(match[1]);
            const int number = std::stoi(match[2]);
            // Each writer's lines stay in the order it wrote them.
            EXPECT_GT(number, lastOf[writer]) << line;
            lastOf[writer] = number;
        }
        if (bound > 100000) {
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLinesEach));
        } else {
            EXPECT_LE(fs::file_size(log), bound);
        }
    }
}

TEST(LineLog, TheStateDirectoryFollowsXdgStateHomeWhenItIsAbsolute) {
    struct Case {
        std::optional<std::string> stateHome;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/state", "/srv/state"},
        {"relative/state", "/home/someone/.local/state"},
        {"", "/home/someone/.local/state"},
        {std::nullopt, "/home/someone/.local/state"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.stateHome.value_or("(unset)"));
        ScopedEnvironment environment;
        environment.Set("HOME", "/home/someone");
        environment.Set("XDG_STATE_HOME", entry.stateHome);
        EXPECT_EQ(UserStateDirectory(), entry.expected);
    }
}

TEST(LineLog, TimesAreIso8601InUtc) {
    const std::string time = CurrentUtcTime();
    EXPECT_TRUE(std::regex_match(
        time,
        std::regex(
            R"(20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]{3}Z)")))
        << time;
}

}  // namespace
