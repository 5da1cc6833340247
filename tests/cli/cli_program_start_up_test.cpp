// The console program's command line and start-up as a whole process: bad command lines,
// help and version, and a device library that is missing, refused, or without printer
// identifiers, or that finds no printer for its own reasons.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lut_version.h"
#include "platform/system/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/console_program.h"
#include "tests/support/history_entries.h"
#include "update/run_endings.h"

namespace {

// Runs the built console program as a child process and judges it from outside, by exit status,
// standard output and standard error. Run covers the cases that need only arguments. Where a test
// needs another copy of the program or extra environment variables, it goes through Options, Start
// and Collect in that order, and the same options object must reach both later steps because it
// names the run's output file. The library tests copy the program into a scratch tree, since it
// looks for its library in the lib directory beside its own bin. No test here starts an emulated
// printer.
TEST_F(ConsoleProgram, BadCommandLinesGiveUsageAndSixtyFour) {
    // One row for each way to be wrong: an unknown long option, nothing at all, a word that is no
    // command, two commands, and an unknown short option.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--frobnicate", "update"}, {}, {"install"}, {"update", "check"}, {"-x", "check"}}) {
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_NE(run.err.find("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
        // Usage shown for a mistake goes to standard error alone, so whatever reads the output of
        // a command does not take it for a result.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(Run({"--frobnicate", "update"}).err.find("unrecognized option '--frobnicate'"),
              std::string::npos);
}

TEST_F(ConsoleProgram, HelpAndVersionGoToStandardOutputAndEndAtOnce) {
    // A command's help is its own; which options it names is the unit tests' to show.
    const RunResult own = Run({"update", "--help", "--all"});
    EXPECT_EQ(own.status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with"; the same text further on gives npos. The tests below use this form throughout.
    EXPECT_EQ(own.out.rfind("Usage: hlr7300-lut-update-cli [OPTION]... update\n", 0), 0u)
        << own.out;
    EXPECT_EQ(own.out.find("Exit status:"), std::string::npos) << own.out;

    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND\n", 0), 0u);
    // The spaces around an entry are part of the match: "  64 " is found in the column of statuses
    // but not inside a longer number such as 164.
    for (const char* part : {"  update ", "  check ", "--json", "-h, --help", "--version",
                             "-q, --quiet", "-v, --verbose", "\"detail\"", "TERM=dumb", "Sales.txt",
                             "Exit status:", "  64 ", "  69 ", "  74 "}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // That the statuses listed are those of the table of endings is the unit tests' to show.
    EXPECT_EQ(help.err, "");

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the first line is compared, and as a whole, so the program and this test must be built
    // with the same LUT_VERSION.
    EXPECT_EQ(
        version.out.substr(0, version.out.find('\n')),
        std::string("hlr7300-lut-update-cli (KORVANDELL HLR7300 LUT Update Tool) ") + LUT_VERSION);
}

TEST_F(ConsoleProgram, WithoutTheDeviceLibrarySaysSoWithItsOwnStatus) {
    const fs::path installed = devices.Scratch() / "installed";
    fs::create_directories(installed / "bin");
    // lib exists but its hlr7300-lut-update directory does not, which is what the words "(which
    // does not exist)" below depend on.
    fs::create_directories(installed / "lib");
    fs::copy_file(ConsoleProgramPath(), installed / "bin" / "hlr7300-lut-update-cli");
    const ChildOptions options =
        Options({"update", "--json"}, installed / "bin" / "hlr7300-lut-update-cli");
    const std::unique_ptr<ChildProcess> child = Start(options);
    const RunResult run = Collect(*child, options);
    EXPECT_EQ(run.status, 69) << run.err;
    // The start-up message, then where the library was looked for, in one line.
    const std::string own = (installed / "lib" / "hlr7300-lut-update").string();
    EXPECT_EQ(run.err.rfind("Error: Velqport.dll Not Found.\nlibvelqport.so is not in ", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find(own + " (which does not exist)"), std::string::npos) << run.err;
    // Two line ends in all: one after the start-up message and one after the line of places
    // searched, however many places that line names.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    // A run that fails before it reaches any printer still owes its JSON summary on standard
    // output.
    const QJsonObject summary = ParseJson(run.out);
    EXPECT_EQ(summary["outcome"].toString(), "library-not-found");
    EXPECT_NE(summary["detail"].toString().toStdString().find(own), std::string::npos);

    // A file there that is no library is found and refused, in the loader's words.
    fs::create_directories(own);
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the next run starts.
    std::ofstream(fs::path(own) / "libvelqport.so") << "not a library\n";
    const std::unique_ptr<ChildProcess> again = Start(options);
    const RunResult refused = Collect(*again, options);
    EXPECT_EQ(refused.status, 69) << refused.err;
    // The slash that ends the expected text begins the absolute path with which the loader opens
    // its own error.
    EXPECT_NE(refused.err.find("libvelqport.so was found but could not be loaded: /"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(searched the program's own library directory " + own + ", then"),
              std::string::npos)
        << refused.err;
}

// Without the device library a run of one printer and one of every printer each still end in
// the history, with the ending that says why.
TEST_F(ConsoleProgram, WithoutTheDeviceLibraryEachRunEndsInTheHistory) {
    const fs::path installed = devices.Scratch() / "installed";
    fs::create_directories(installed / "bin");
    fs::copy_file(ConsoleProgramPath(), installed / "bin" / "hlr7300-lut-update-cli");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"update", "--json"},
          std::vector<std::string>{"update", "--all", "--json"}}) {
        const ChildOptions options =
            Options(arguments, installed / "bin" / "hlr7300-lut-update-cli");
        const std::unique_ptr<ChildProcess> child = Start(options);
        // The number of arguments tells the rows apart in a failure: 2 for the single printer, 3
        // for --all.
        EXPECT_EQ(Collect(*child, options).status, 69) << arguments.size();
    }
    const std::vector<QJsonObject> ended = HistoryEventsOf(HistoryEntriesUnder(state), "ended");
    // One end for each run: with no library there are no printers to list, so --all leaves a
    // single entry for the whole run.
    ASSERT_EQ(ended.size(), 2u);
    for (const QJsonObject& line : ended) {
        EXPECT_EQ(line["outcome"].toString(), "library-not-found");
        EXPECT_EQ(line["exit_status"].toInt(), 69);
        EXPECT_FALSE(line["written"].toBool());
    }
}

TEST_F(ConsoleProgram, ReasonsOfTheDeviceLibraryReachTheConsole) {
    struct Row {
        const char* name;
        std::map<std::string, std::optional<std::string>> environment;
        std::string reason;
    };
    const fs::path open = devices.Scratch() / "open-to-all";
    fs::create_directory(open);
    // Replacing the mode gives exactly 0707 whatever the umask; with a umask of 022 the new
    // directory would be 0755, and not writable by others.
    fs::permissions(open, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
    const Row rows[] = {
        {"unknown backend",
         {{"VELQPORT_BACKEND", "parallel"}},
         "VELQPORT_BACKEND=\"parallel\" names no backend"},
        {"unsafe device root",
         {{"VELQPORT_DEVICE_DIR", open.string()}},
         "the device root " + open.string() + " is refused: writable by others"},
    };
    for (const Row& row : rows) {
        ChildOptions options = Options({"--json", "check"});
        for (const auto& [name, value] : row.environment) {
            // Set on top of what Options provides, and before Start, so the run keeps the test's
            // own runtime and state directories.
            options.environment[name] = value;
        }
        const std::unique_ptr<ChildProcess> child = Start(options);
        const RunResult run = Collect(*child, options);
        EXPECT_EQ(run.status, RowOf(EndingOfMessage(kMessageNoPrinter)).exitStatus) << row.name;
        // The newline in the expected text requires the reason to stand on the line right after
        // the catalogue's message.
        EXPECT_NE(run.err.find(LoadCatalogueText(kMessageNoPrinter) + "\n" + row.reason),
                  std::string::npos)
            << row.name << ": " << run.err;
        // The detail has to begin with the reason but may go on after it.
        EXPECT_EQ(ParseJson(run.out)["detail"].toString().toStdString().rfind(row.reason, 0), 0u)
            << row.name << ": " << run.out;

        // The commands that look at every printer give the same reason for finding none, in
        // their text and as the detail of their JSON.
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"list"}, {"update", "--all"}, {"check", "--all"}}) {
            const std::string what = std::string(row.name) + ", " + command[0];
            for (const bool json : {false, true}) {
                std::vector<std::string> arguments = command;
                if (json) {
                    arguments.insert(arguments.begin(), "--json");
                }
                // Fresh options for each run give it output files of its own; a row makes seven
                // runs, the single check and three commands in two forms each.
                ChildOptions each = Options(arguments);
                for (const auto& [name, value] : row.environment) {
                    each.environment[name] = value;
                }
                const std::unique_ptr<ChildProcess> started = Start(each);
                const RunResult result = Collect(*started, each);
                EXPECT_EQ(result.status, 20) << what << ": " << result.err;
                EXPECT_NE(result.err.find("no printer is attached\n" + row.reason),
                          std::string::npos)
                    << what << ": " << result.err;
                if (json) {
                    EXPECT_EQ(ParseJson(result.out)["detail"].toString().toStdString().rfind(
                                  row.reason, 0),
                              0u)
                        << what << ": " << result.out;
                }
            }
        }
    }
}

TEST_F(ConsoleProgram, WithoutPrinterIdentifiersInTheLibraryListDeviceAndAllSaySo) {
    const fs::path installed = devices.Scratch() / "installed";
    fs::create_directories(installed / "bin");
    fs::create_directories(installed / "lib" / "hlr7300-lut-update");
    fs::copy_file(ConsoleProgramPath(), installed / "bin" / "hlr7300-lut-update-cli");
    // A library with the five entry points alone.
    fs::copy_file(fs::path(std::getenv("LUT_TEST_LIB_DIR")) / "libfakevelqport_complete.so",
                  installed / "lib" / "hlr7300-lut-update" / "libvelqport.so");
    // Each row needs identifiers in a different way: to list, to choose one printer, to go through
    // all. "usb:1-1" is well formed, so it is not turned away as a usage mistake with 64.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list"}, {"--json", "update", "--device", "usb:1-1"}, {"--json", "check", "--all"}}) {
        const ChildOptions options =
            Options(arguments, installed / "bin" / "hlr7300-lut-update-cli");
        const std::unique_ptr<ChildProcess> child = Start(options);
        const RunResult run = Collect(*child, options);
        // Not 69: here the library is found and loaded, and only lacks what these commands need.
        EXPECT_EQ(run.status, 78) << run.err;
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
        EXPECT_NE(run.err.find("printer identifiers"), std::string::npos) << run.err;
        // The row with list alone prints no JSON, and parsing its output would fail the test.
        if (arguments.front() == "--json") {
            EXPECT_EQ(ParseJson(run.out)["outcome"].toString(), "no-identifiers") << run.out;
        }
    }
}

}  // namespace
