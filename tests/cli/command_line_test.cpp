// The console program's command line, GNU style.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace {

struct Case {
    std::vector<std::string_view> arguments;
    ConsoleCommand command;
    bool json;
    bool help;
    bool version;
    std::string error;
};

const Case kCases[] = {
    {{"update"}, ConsoleCommand::Update, false, false, false, ""},
    {{"--json", "check"}, ConsoleCommand::Check, true, false, false, ""},
    {{"check", "--json"}, ConsoleCommand::Check, true, false, false, ""},
    {{"--", "update"}, ConsoleCommand::Update, false, false, false, ""},
    {{"update", "--", "--json"},
     ConsoleCommand::Update,
     false,
     false,
     false,
     "extra operand '--json'"},
    {{}, ConsoleCommand::None, false, false, false, "missing command"},
    {{"--json"}, ConsoleCommand::None, true, false, false, "missing command"},
    {{"Update"}, ConsoleCommand::None, false, false, false, "unknown command 'Update'"},
    {{"update", "check"}, ConsoleCommand::Update, false, false, false, "extra operand 'check'"},
    {{"--jsonx", "update"},
     ConsoleCommand::Update,
     false,
     false,
     false,
     "unrecognized option '--jsonx'"},
    {{"-j", "update"}, ConsoleCommand::Update, false, false, false, "invalid option -- 'j'"},
    // The first mistake is the one reported.
    {{"--a", "--b"}, ConsoleCommand::None, false, false, false, "unrecognized option '--a'"},
    // --help and --version are taken whatever else stands there.
    {{"--frobnicate", "-h"},
     ConsoleCommand::None,
     false,
     true,
     false,
     "unrecognized option '--frobnicate'"},
    {{"check", "--version"}, ConsoleCommand::Check, false, false, true, ""},
    // A lone dash is an operand, as it is for GNU programs.
    {{"-"}, ConsoleCommand::None, false, false, false, "unknown command '-'"},
};

TEST(ConsoleCommandLine, ParsesCommandsAndOptionsInAnyOrder) {
    for (const Case& entry : kCases) {
        std::string shown;
        for (const std::string_view argument : entry.arguments) {
            shown += std::string(argument) + ' ';
        }
        SCOPED_TRACE(shown);
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(entry.arguments);
        EXPECT_EQ(parsed.command, entry.command);
        EXPECT_EQ(parsed.json, entry.json);
        EXPECT_EQ(parsed.help, entry.help);
        EXPECT_EQ(parsed.version, entry.version);
        EXPECT_EQ(parsed.error, entry.error);
    }
}

// help2man reads the first line of --version as "program (package) version" and the
// option lines of --help as two columns.
TEST(ConsoleCommandLine, HelpAndVersionHaveTheShapeThatManualPageToolsRead) {
    const std::string version = VersionText();
    EXPECT_EQ(
        version.substr(0, version.find('\n')),
        std::string(kConsoleProgramName) + " (KORVANDELL HLR7300 LUT Update Tool) " + LUT_VERSION);
    const std::string help = HelpText();
    EXPECT_EQ(help.rfind("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND\n", 0), 0u);
    EXPECT_NE(help.find("\n  -h, --help     display this help and exit\n"), std::string::npos);
    EXPECT_NE(help.find("\n      --version  output version information and exit\n"),
              std::string::npos);
    for (const std::string& line :
         {std::string("Commands:"), std::string("Options:"), std::string("Exit status:")}) {
        EXPECT_NE(help.find("\n\n" + line + "\n"), std::string::npos) << line;
    }
}

}  // namespace
