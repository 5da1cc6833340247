// The log of whole lines: appending, a torn line, the size bound and writers at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/line_log.h"
#include "platform/system/user_directories.h"
#include "platform/text/utc_time.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// The lines come back without their newlines. A failed read is recorded as a test failure but does
// not stop the caller, which then works with whatever was read.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(ReadLogLines(path.string(), lines, error)) << error;
    return lines;
}

// "<writer> <number>" padded to a fixed length, so that sizes are easy to reason about.
std::string NumberedLine(int writer, int number) {
    std::string line = std::to_string(writer) + " " + std::to_string(number);
    // With the newline each line takes 40 bytes: "0 7" gets 36 dots. resize would also cut a
    // longer text, but the numbers used here stay far below 39 characters.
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

    // The masks strip the file type from st_mode. The directory must be exactly 0700, while the
    // log only has to deny everything to group and others.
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
    // The file ends without a newline, so the append has to close the torn line first; otherwise
    // "next" would be glued to the fragment and both would be lost to a reader.
    ASSERT_TRUE(AppendLogLine(log.string(), "next\n", 1 << 20, error)) << error;
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"whole", "{\"time\":\"2026", "next"}));
}

TEST(LineLog, AMissingLogHasNoLinesAndAnUnreadableOneIsAnError) {
    const ScopedCurrentDirectory scratch;
    // A log that does not exist yet is a normal state: reading succeeds and gives no lines.
    EXPECT_TRUE(Lines(scratch.Path() / "none").empty());
    std::vector<std::string> lines;
    std::string error;
    // A directory where the log should be cannot be read as one.
    EXPECT_FALSE(ReadLogLines(scratch.Path().string(), lines, error));
    EXPECT_FALSE(error.empty());
    // Nor written: the line is refused with the reason.
    const fs::path directory = scratch.Path() / "log";
    fs::create_directory(directory);
    error.clear();
    EXPECT_FALSE(AppendLogLine(directory.string(), "line\n", 1 << 20, error));
    EXPECT_NE(error.find(directory.string()), std::string::npos) << error;
}

// ---- files that could be turned against the user ----

// A log in a directory of its own under a private scratch directory, and a file elsewhere
// that nothing may change.
class LogPlaces : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(directory);
        // The mode is replaced and not left to the umask, so each test starts from a directory
        // that is accepted and a refusal can only come from what the test itself changes.
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(precious) << "precious\n";
    }

    bool Append(std::string& error, std::uintmax_t bound = 1 << 20) {
        return AppendLogLine(log.string(), "line\n", bound, error);
    }
    std::string Precious() const { return ReadWhole(precious); }

    static std::string ReadWhole(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in the order of their declaration, and the three paths are built
    // from scratch, so it has to stay first.
    const ScopedCurrentDirectory scratch;
    const fs::path directory = scratch.Path() / "tool";
    const fs::path log = directory / "log.jsonl";
    const fs::path precious = scratch.Path() / "precious";
};

// One way to spoil the places that LogPlaces has set up. arrange runs after SetUp and before the
// first access to the log; says is a part of the expected message, not the whole of it.
struct RefusedPlace {
    const char* name;
    std::function<void(const fs::path& directory, const fs::path& precious)> arrange;
    // What the one line of the refusal says.
    const char* says;
};

class RefusedPlaces : public LogPlaces, public ::testing::WithParamInterface<RefusedPlace> {};

// The same reason must come from both writing and reading, so error is cleared in between;
// otherwise the text left by the append could satisfy the second check. The content of precious
// shows that nothing was written through a link.
TEST_P(RefusedPlaces, RefuseReadingAndWritingInOneLineAndLeaveEverythingElseAlone) {
    GetParam().arrange(directory, precious);
    std::string error;
    EXPECT_FALSE(Append(error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    std::vector<std::string> lines;
    error.clear();
    EXPECT_FALSE(ReadLogLines(log.string(), lines, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(Precious(), "precious\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedPlaces,
    ::testing::Values(
        RefusedPlace{"DirectoryWritableByOthers",
                     [](const fs::path& directory, const fs::path&) {
                         // Adds one bit to 0700, giving 0702, so the owner can still do everything
                         // and only the access of others is a ground for refusal.
                         fs::permissions(directory, fs::perms::others_write, fs::perm_options::add);
                     },
                     "is not a directory of this user's alone: it is writable by others"},
        RefusedPlace{"DirectoryWritableByItsGroup",
                     [](const fs::path& directory, const fs::path&) {
                         fs::permissions(directory, fs::perms::group_write, fs::perm_options::add);
                     },
                     "it is writable by its group"},
        RefusedPlace{"DirectoryIsASymbolicLink",
                     [](const fs::path& directory, const fs::path&) {
                         // The real directory keeps its contents and its private mode; only the
                         // way to it is now a link. The refusal therefore has to come from looking
                         // at the link itself and not at its target.
                         const fs::path real = directory.string() + "-real";
                         fs::rename(directory, real);
                         fs::create_directory_symlink(real, directory);
                     },
                     "it is a symbolic link"},
        RefusedPlace{"LogIsASymbolicLink",
                     [](const fs::path& directory, const fs::path& precious) {
                         fs::create_symlink(precious, directory / "log.jsonl");
                     },
                     "log.jsonl is a symbolic link"},
        RefusedPlace{"LogIsAFifo",
                     [](const fs::path& directory, const fs::path&) {
                         // A plain open for reading would block on a FIFO without a writer, so
                         // this row also shows that the refusal comes without hanging.
                         ASSERT_EQ(mkfifo((directory / "log.jsonl").c_str(), 0600), 0);
                     },
                     "log.jsonl is not a regular file"}),
    named_rows::RowName{});

TEST_F(LogPlaces, TheDirectoryAndItsMissingParentsAreMadePrivate) {
    const fs::path deep = scratch.Path() / "a" / "b" / "log";
    std::string error;
    ASSERT_TRUE(AppendLogLine(deep.string(), "line\n", 1 << 20, error)) << error;
    for (const fs::path& made : {deep.parent_path(), deep.parent_path().parent_path()}) {
        struct stat info {};
        // lstat does not follow links, so the mode belongs to the entry itself. Both levels were
        // missing before, and the one in the middle must be as private as the last.
        ASSERT_EQ(lstat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST_F(LogPlaces, LockThatIsAFifoOrALogWithASecondNameIsRefused) {
    // The lock lives beside the log under its name plus ".lock" and is held to the same rule as
    // the log: a regular file.
    ASSERT_EQ(mkfifo((directory / "log.jsonl.lock").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(Append(error));
    EXPECT_NE(error.find("log.jsonl.lock is not a regular file"), std::string::npos) << error;

    fs::remove(directory / "log.jsonl.lock");
    // Through the hard link the log is a regular file in a private directory, so the other checks
    // would pass. Only its second name gives it away, and an append would change precious.
    fs::create_hard_link(precious, log);
    error.clear();
    EXPECT_FALSE(Append(error));
    EXPECT_NE(error.find("has another name"), std::string::npos) << error;
    EXPECT_EQ(Precious(), "precious\n");
}

// What a trim finds under the name of its copy: a hard link to another file, a symbolic link
// to one, or a stale copy of its own. None of them is written into.
TEST_F(LogPlaces, TheTrimmedCopyIsAlwaysANewFile) {
    const fs::path copy = log.string() + ".new";
    const std::function<void()> leftovers[] = {
        [&] { fs::create_hard_link(precious, copy); },
        [&] { fs::create_symlink(precious, copy); },
        [&] { std::ofstream(copy) << "stale\n"; },
    };
    constexpr std::uintmax_t kBound = 400;  // 10 lines of 40 bytes
    int number = 0;
    for (const auto& leave : leftovers) {
        // Just past the bound, with the copy's name taken.
        while (!fs::exists(log) || fs::file_size(log) <= kBound - 40) {
            // Lines go in while the size is at most 360, so the loop ends at 400 bytes, exactly at
            // the bound. The append after leave() would make 440 and so forces a trim. The first
            // round starts with no log, the later ones from the 200 bytes that the trim before
            // left.
            std::string error;
            ASSERT_TRUE(AppendLogLine(log.string(), NumberedLine(0, number++), kBound, error))
                << error;
        }
        leave();
        std::string error;
        ASSERT_TRUE(AppendLogLine(log.string(), NumberedLine(0, number++), kBound, error)) << error;
        // Exactly as many whole lines as fit in half the bound.
        EXPECT_EQ(fs::file_size(log), kBound / 2);
        EXPECT_EQ(Lines(log).back() + '\n', NumberedLine(0, number - 1));
        // symlink_status looks at the name itself. A plain exists would follow a link and could
        // report a dangling one as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
        EXPECT_EQ(Precious(), "precious\n");
        // A count of 1 shows that the leftover hard link was removed, and the unchanged content
        // shows that it was not written through.
        EXPECT_EQ(fs::hard_link_count(precious), 1u);
    }
}

// Another writer that keeps the lock (here a second open of the lock file) is waited for on
// the process's clock, up to a bound, and never for ever.
TEST_F(LogPlaces, TheLockIsWaitedForWithinABound) {
    std::string error;
    // This first append also creates the lock file, which the open below needs because it does not
    // pass O_CREAT.
    ASSERT_TRUE(Append(error)) << error;
    const int holder = open((log.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so a second open conflicts with it even
    // inside one process.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    // The writer waits on this clock, so the length of its wait can be read from Now() and each
    // single wait from sleeps.
    ManualClock clock;
    const ScopedClock useClock(clock);
    EXPECT_FALSE(Append(error));
    EXPECT_NE(error.find("stayed locked by another writer"), std::string::npos) << error;
    EXPECT_GE(clock.Now(), 1000u);
    EXPECT_LE(clock.Now(), 10000u);
    // The refused append must have written nothing: only the line from before the lock is there.
    EXPECT_EQ(Lines(log).size(), 1u);

    // Let go while the writer waits: its line goes in.
    clock.sleeps.clear();
    // Unlocks during the third sleep. The next attempt then gets the lock, so the count checked
    // below stays at 3; a fourth sleep would mean that the writer did not try again straight after
    // waking.
    clock.onSleep = [&](DWORD) {
        if (clock.sleeps.size() == 3) {
            flock(holder, LOCK_UN);
        }
    };
    error.clear();
    EXPECT_TRUE(Append(error)) << error;
    EXPECT_EQ(clock.sleeps.size(), 3u);
    EXPECT_EQ(Lines(log).size(), 2u);
    close(holder);
}

TEST(LineLog, PastItsBoundTheLogKeepsOnlyItsNewestLines) {
    const ScopedCurrentDirectory scratch;
    const fs::path log = scratch.Path() / "log";
    constexpr std::uintmax_t kBound = 1000;  // 25 lines of 40 bytes
    for (int number = 0; number < 200; ++number) {
        std::string error;
        // 200 lines make 8000 bytes against a bound of 1000, so the log is trimmed many times on
        // the way. The size is checked after each append, because a look at the end alone could
        // miss a moment when it was too large.
        ASSERT_TRUE(AppendLogLine(log.string(), NumberedLine(0, number), kBound, error)) << error;
        ASSERT_LE(fs::file_size(log), kBound) << number;
    }
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    // The newest lines, in order and without a gap, the last one written last.
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Counts back from the last number written, 199, so the test does not depend on how many
        // lines a trim keeps. With 20 lines left, index 0 must hold 180 and index 19 must hold
        // 199.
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
    // All the writers together produce 6 * 150 * 40 = 36000 bytes. The first bound, 1048576, has
    // room for that and nothing may be trimmed; the second holds 50 lines, so the writers trim
    // while others wait to append.
    for (const std::uintmax_t bound : {std::uintmax_t{1} << 20, std::uintmax_t{2000}}) {
        SCOPED_TRACE(bound);
        const ScopedCurrentDirectory scratch;
        const fs::path log = scratch.Path() / "log";
        std::vector<pid_t> writers;
        for (int writer = 0; writer < kWriters; ++writer) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child reports through its exit status, because a failed assertion here would
                // not reach the parent. _exit skips destructors and exit handlers, so the child
                // neither cleans up the parent's scratch directory nor goes on with the test run.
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
        // Every writer has to be finished before the log is read, or the count and the order below
        // would depend on timing.
        for (const pid_t pid : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::vector<std::string> lines = Lines(log);
        // One digit for the writer is enough as long as kWriters stays below 11. Together with the
        // length check below this catches lines that were cut or run together.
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
        // Tells the roomy bound from the tight one. Only with the roomy one can the exact count of
        // 900 be asked for; with the tight one the size is what counts.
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
    // Only an absolute XDG_STATE_HOME is used. A relative, empty or unset one falls back to
    // .local/state under HOME.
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
    // regex_match has to cover the whole string, so nothing may follow the Z. It checks the shape
    // and not the calendar, and lets seconds reach 60 for a leap second.
    EXPECT_TRUE(std::regex_match(
        time,
        std::regex(
            R"(20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]{3}Z)")))
        << time;
}

}  // namespace

namespace {

// The reader's lines: one too long to hold is passed over and counted, a torn last line is
// given as it is, and a second pass reads just what the first read, though the log grew.
TEST(LogReading, StreamsLinesInBoundedMemoryAndASecondPassReadsWhatTheFirstRead) {
    const ScopedCurrentDirectory scratch;
    const fs::path log = scratch.Path() / "state" / "log.jsonl";
    fs::create_directories(log.parent_path());
    fs::permissions(log.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    const std::string longLine(LogReader::kLongestLine + 1, 'x');
    std::ofstream(log) << "first\n\n"
                       << longLine << "\n"
                       << std::string(70000, 'y').substr(0, 100) << "\ntorn";
    LogReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(log.string(), LogOwner::Caller, error)) << error;
    for (int pass = 0; pass < 2; ++pass) {
        std::string line;
        ASSERT_EQ(reader.Next(line, error), LogReader::Result::Line);
        EXPECT_EQ(line, "first");
        ASSERT_EQ(reader.Next(line, error), LogReader::Result::TooLong);
        EXPECT_EQ(reader.LineNumber(), 3u);
        ASSERT_EQ(reader.Next(line, error), LogReader::Result::Line);
        EXPECT_EQ(line, std::string(100, 'y'));
        ASSERT_EQ(reader.Next(line, error), LogReader::Result::Line);
        EXPECT_EQ(line, "torn");
        EXPECT_EQ(reader.Next(line, error), LogReader::Result::End);
        std::ofstream(log, std::ios::app) << " and more\nafter\n";
        reader.Rewind();
    }
}

}  // namespace
