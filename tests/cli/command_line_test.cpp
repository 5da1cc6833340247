// The console program's command line, GNU style.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/printer_id.h"
#include "lut_version.h"

namespace {

// A command line as the trace of a failing row shows it.
std::string Shown(const std::vector<std::string_view>& arguments) {
    // The text serves as a trace and is not parsed again: each argument is followed by one blank,
    // so {"check", "--json"} becomes "check --json " and an empty command line becomes an empty
    // string.
    std::string shown;
    for (const std::string_view argument : arguments) {
        shown += std::string(argument) + ' ';
    }
    return shown;
}

// One row: the arguments, without the program's name, and the result expected of the parser. Rows
// are filled by position, and three bools stand side by side, so two of them swapped still
// compile; keep the order json, help, version. The views point at string literals, which outlive
// the table.
struct Case {
    std::vector<std::string_view> arguments;
    // Expected even beside an error: {"update", "check"} keeps Update although "check" is refused.
    // None stands for no command as well as for an unknown one, and the error tells the two apart.
    ConsoleCommand command;
    bool json;
    bool help;
    bool version;
    // Empty when the command line is accepted. It is compared whole, so a change to the parser's
    // wording has to be made here too.
    std::string error;
};

// An error does not end the parsing: "--jsonx" is refused, yet the "update" after it is still
// taken as the command. After "--" everything is an operand, which is why "--json" there is an
// extra operand and leaves json false. Option and command names must match exactly, capitals
// included.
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
        // The checks below are EXPECTs, so one failing row does not hide the rows after it; this
        // trace tells which row failed.
        SCOPED_TRACE(Shown(entry.arguments));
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
    // The first line is cut at the newline; a text without one gives npos, and substr then takes
    // it whole. The version comes from LUT_VERSION, so a new release needs no change here.
    EXPECT_EQ(
        version.substr(0, version.find('\n')),
        std::string(kConsoleProgramName) + " (KORVANDELL HLR7300 LUT Update Tool) " + LUT_VERSION);
    const std::string help = HelpText();
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // help starts with the usage line. Text that stands further down gives npos and fails.
    EXPECT_EQ(help.rfind("Usage: hlr7300-lut-update-cli [OPTION]... COMMAND\n", 0), 0u);
    // The newlines at both ends pin the whole line, blanks included. Here and in the --version
    // line the description starts after 17 characters (12 + 5 and 15 + 2), which is what makes the
    // two columns line up.
    EXPECT_NE(help.find("\n  -h, --help     display this help and exit\n"), std::string::npos);
    EXPECT_NE(help.find("\n      --version  output version information and exit\n"),
              std::string::npos);
    for (const std::string& line :
         {std::string("Commands:"), std::string("Options:"), std::string("Exit status:")}) {
        // The two newlines in front demand an empty line before the heading, and the one behind it
        // demands that nothing follows on the same line, so the same word within a sentence does
        // not count.
        EXPECT_NE(help.find("\n\n" + line + "\n"), std::string::npos) << line;
    }
    // A terminal of 80 columns, and the manual page made from it, show every line whole.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // getline drops the newline, so a line of exactly 80 passes. size() counts bytes: a
        // character outside ASCII would count more than once.
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// COMMAND --help: that command's usage, its entry and the options that are for it, each
// as the whole help has it.
TEST(ConsoleCommandLine, EachCommandsHelpGivesItsOwnUsageAndOptions) {
    // Within this test the name hides the Case of the table above, which has other fields.
    struct Case {
        ConsoleCommand command;
        // Looked for anywhere in the command's help, with the placeholder for the value as the
        // help prints it.
        std::vector<std::string> options;
        // Looked for only where an entry begins. The names that take a value end at the "=", so
        // they match whatever placeholder follows.
        std::vector<std::string> notForIt;
    };
    const Case cases[] = {
        {ConsoleCommand::Update,
         {"--json", "--device=ID", "--all", "--jobs=N", "--quiet", "--help"},
         {"--output="}},
        {ConsoleCommand::Check, {"--json", "--device=ID", "--all", "--jobs=N"}, {"--output="}},
        {ConsoleCommand::List, {"--json", "--quiet"}, {"--device=", "--all", "--output="}},
        {ConsoleCommand::History, {"--json", "--device=ID"}, {"--all", "--jobs=", "--output="}},
        {ConsoleCommand::Metrics, {"--output=FILE", "--quiet"}, {"--json", "--device=", "--all"}},
    };
    const std::string whole = HelpText();
    for (const Case& entry : cases) {
        const std::string name = CommandName(entry.command);
        SCOPED_TRACE(name);
        // The first view points into name, which must therefore outlive both this vector and the
        // parsing.
        const std::vector<std::string_view> arguments = {name, "--help"};
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(arguments);
        // An ASSERT leaves the whole test, not just this row: without the help flag the rest of
        // the loop would check nothing of use.
        ASSERT_TRUE(parsed.help);
        // The parsed command is passed on, not the expected one, so the way from the command line
        // to the help is tested too. Had the parser lost the command, None would give the whole
        // help, and the usage check below would fail.
        const std::string help = HelpText(parsed.command);
        EXPECT_EQ(help.rfind("Usage: hlr7300-lut-update-cli [OPTION]... " + name + "\n", 0), 0u)
            << help;
        EXPECT_EQ(help.find("Exit status:"), std::string::npos) << help;
        // The command's own entry, whole, and no other command's.
        const std::size_t entryAt = whole.find("\n  " + name + " ");
        // Must stop here when nothing is found: npos + 1 wraps to 0, and the lines below would
        // then take the first line of the whole help for this command's entry.
        ASSERT_NE(entryAt, std::string::npos);
        // entryAt is the newline before the entry, so the text starts one further on, and the
        // length reaches to the closing newline and includes it. With newlines at 100 and 140,
        // substr(101, 40) takes 101 to 140. The entry is thus compared to its very end.
        const std::string firstLine =
            whole.substr(entryAt + 1, whole.find('\n', entryAt + 1) - entryAt);
        EXPECT_NE(help.find(firstLine), std::string::npos) << help;
        // The commands are listed by hand: a new one has to be added here, or its entry may appear
        // in another command's help unnoticed.
        for (const ConsoleCommand other :
             {ConsoleCommand::Update, ConsoleCommand::Check, ConsoleCommand::List,
              ConsoleCommand::History, ConsoleCommand::Metrics}) {
            if (other != entry.command) {
                EXPECT_EQ(help.find(std::string("\n  ") + CommandName(other) + " "),
                          std::string::npos)
                    << CommandName(other);
            }
        }
        for (const std::string& option : entry.options) {
            EXPECT_NE(help.find(option), std::string::npos) << option;
        }
        // Not as an entry of its own; another option's text may name it.
        for (const std::string& option : entry.notForIt) {
            // Six blanks are the indentation of an entry without a short letter, as for --version
            // above.
            EXPECT_EQ(help.find("\n      " + option), std::string::npos) << option;
        }
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
    // Without a command, the whole help.
    EXPECT_EQ(HelpText(ConsoleCommand::None), whole);
}

}  // namespace

namespace {

// Like Case, with the choice of printers in place of the flags; json, help and version are not
// looked at in these rows.
struct PrinterCase {
    std::vector<std::string_view> arguments;
    ConsoleCommand command;
    // The text as given, even when it is refused: "check" stays here beside its error. It is empty
    // both when --device is absent and when its value is missing, so the error has to be read
    // first.
    std::string device;
    bool all;
    std::string error;
};

// Whether an option suits the command does not depend on their order. Refused options still leave
// their mark: "list --all" has all set, and --all with --device keeps both.
const PrinterCase kPrinterCases[] = {
    {{"list"}, ConsoleCommand::List, "", false, ""},
    {{"history"}, ConsoleCommand::History, "", false, ""},
    {{"update", "--device", "usb:1-4.2"}, ConsoleCommand::Update, "usb:1-4.2", false, ""},
    {{"--device=virtual:p-00", "check"}, ConsoleCommand::Check, "virtual:p-00", false, ""},
    {{"history", "--device", "virtual:p"}, ConsoleCommand::History, "virtual:p", false, ""},
    {{"--all", "update"}, ConsoleCommand::Update, "", true, ""},
    {{"check", "--all"}, ConsoleCommand::Check, "", true, ""},
    // The value of --device is taken as it is, even when it looks like an option or a
    // command, and is then no identifier.
    {{"update", "--device", "--all"},
     ConsoleCommand::Update,
     "--all",
     false,
     "'--all' is no printer identifier (usb:BUS-PORTS[:SERIAL] or virtual:NAME)"},
    {{"--device", "check", "update"},
     ConsoleCommand::Update,
     "check",
     false,
     "'check' is no printer identifier (usb:BUS-PORTS[:SERIAL] or virtual:NAME)"},
    {{"update", "--device"},
     ConsoleCommand::Update,
     "",
     false,
     "option '--device' requires an identifier"},
    {{"update", "--device="},
     ConsoleCommand::Update,
     "",
     false,
     "option '--device' requires an identifier"},
    {{"update", "--all", "--device", "usb:1-1"},
     ConsoleCommand::Update,
     "usb:1-1",
     true,
     "--all and --device exclude each other"},
    {{"list", "--all"}, ConsoleCommand::List, "", true, "--all is for update and check, not list"},
    {{"history", "--all"},
     ConsoleCommand::History,
     "",
     true,
     "--all is for update and check, not history"},
    {{"list", "--device", "usb:1-1"},
     ConsoleCommand::List,
     "usb:1-1",
     false,
     "--device is for update, check and history, not list"},
    // A mistake before the command is still the one reported.
    {{"--bogus", "list", "--all"}, ConsoleCommand::List, "", true, "unrecognized option '--bogus'"},
};

TEST(ConsoleCommandLine, ChoosesPrintersByIdentifierOrAll) {
    for (const PrinterCase& entry : kPrinterCases) {
        SCOPED_TRACE(Shown(entry.arguments));
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(entry.arguments);
        EXPECT_EQ(parsed.command, entry.command);
        EXPECT_EQ(parsed.device, entry.device);
        EXPECT_EQ(parsed.all, entry.all);
        EXPECT_EQ(parsed.error, entry.error);
    }
}

// The form of an identifier is one rule, the same for every command that takes --device.
TEST(ConsoleCommandLine, EveryCommandTakesTheSameIdentifiers) {
    struct Case {
        // Owned strings, because the longest name is built at run time. The argument views made
        // below point into them.
        std::string id;
        bool wellFormed;
    };
    // The rows mark the limits: bus 1 and 255 pass, 0, 256 and the leading zero of 01 do not;
    // seven port numbers pass, eight do not. A colon after the ports must be followed by a serial
    // number, which may contain a blank. A virtual name may contain a colon, but no slash and no
    // dot in front, and 256 characters are too many.
    const Case cases[] = {
        {"usb:1-4", true},
        {"usb:1-4.2.1:SN 0042", true},
        {"usb:255-1.2.3.4.5.6.7", true},
        {"virtual:printer-a", true},
        {"virtual:p:q", true},
        {"nope", false},
        {"usb:", false},
        {"usb:1", false},
        {"usb:1-", false},
        {"usb:0-1", false},
        {"usb:01-1", false},
        {"usb:256-1", false},
        {"usb:1-1.", false},
        {"usb:1-1:", false},
        {"usb:1-1.2.3.4.5.6.7.8", false},
        {"usb:1-4x", false},
        {"virtual:", false},
        {"virtual:.hidden", false},
        {"virtual:a/b", false},
        {"virtual:" + std::string(256, 'n'), false},
        {"Virtual:p", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.id);
        // Asked directly and then through the parser, so that the two cannot come to differ.
        EXPECT_EQ(IsPrinterIdentifier(entry.id), entry.wellFormed);
        // list is left out because it refuses --device whatever the identifier, which would fail
        // the well-formed rows.
        for (const char* command : {"update", "check", "history"}) {
            const std::vector<std::string_view> arguments = {command, "--device", entry.id};
            const ConsoleCommandLine parsed = ParseConsoleCommandLine(arguments);
            // Only whether there is an error matters here; its wording is checked in the table of
            // printer choices.
            EXPECT_EQ(parsed.error.empty(), entry.wellFormed) << command << ": " << parsed.error;
        }
    }
}

// --jobs: how many printers of --all at once; 0 when not given.
TEST(ConsoleCommandLine, JobsBoundTheRunsOfAllAtOnce) {
    struct JobsCase {
        std::vector<std::string_view> arguments;
        // A number that cannot be used leaves 0, the same as no --jobs. A good number given to the
        // wrong command is kept: "list --jobs 2" gives 2 together with its error.
        int jobs;
        std::string error;
    };
    // Starts with the quote that closes the value: '3x + this gives '3x': give a whole number of
    // at least 1. An empty value shows as two quotes with nothing between them.
    const std::string notANumber = "': give a whole number of at least 1";
    // Digits alone are accepted: a sign or a trailing letter is refused, and 99999999999, too
    // large for a 32-bit int, is an error rather than a wrapped number. In "--jobs --all" the
    // second word is used up as the value, and the bad number is reported, not the missing --all.
    const JobsCase cases[] = {
        {{"update", "--all"}, 0, ""},
        {{"update", "--all", "--jobs", "4"}, 4, ""},
        {{"--jobs=1", "check", "--all"}, 1, ""},
        {{"update", "--all", "--jobs", "0"}, 0, "invalid number of jobs '0" + notANumber},
        {{"update", "--all", "--jobs=-2"}, 0, "invalid number of jobs '-2" + notANumber},
        {{"update", "--all", "--jobs=+2"}, 0, "invalid number of jobs '+2" + notANumber},
        {{"update", "--all", "--jobs", "3x"}, 0, "invalid number of jobs '3x" + notANumber},
        {{"update", "--all", "--jobs="}, 0, "invalid number of jobs '" + notANumber},
        {{"update", "--all", "--jobs", "99999999999"},
         0,
         "invalid number of jobs '99999999999" + notANumber},
        {{"update", "--all", "--jobs"}, 0, "option '--jobs' requires a number"},
        // The value is taken as it is, even when it looks like an option.
        {{"update", "--jobs", "--all"}, 0, "invalid number of jobs '--all" + notANumber},
        {{"update", "--jobs", "2"}, 2, "--jobs is for update and check with --all"},
        {{"list", "--jobs", "2"}, 2, "--jobs is for update and check with --all"},
        {{"update", "--device", "virtual:p", "--jobs", "2"},
         2,
         "--jobs is for update and check with --all"},
    };
    for (const JobsCase& entry : cases) {
        SCOPED_TRACE(Shown(entry.arguments));
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(entry.arguments);
        EXPECT_EQ(parsed.jobs, entry.jobs);
        EXPECT_EQ(parsed.error, entry.error);
    }
}

struct MetricsCase {
    std::vector<std::string_view> arguments;
    // Kept even where the option is refused, as "x" is for list; empty when no file name was
    // given.
    std::string output;
    std::string error;
};

// Options that belong to other commands are refused rather than ignored, each with its own
// message. As elsewhere, --output may stand before the command.
const MetricsCase kMetricsCases[] = {
    {{"metrics"}, "", ""},
    {{"metrics", "--output", "/var/lib/x.prom"}, "/var/lib/x.prom", ""},
    {{"--output=x.prom", "metrics"}, "x.prom", ""},
    {{"metrics", "--output"}, "", "option '--output' requires a file name"},
    {{"metrics", "--output="}, "", "option '--output' requires a file name"},
    {{"list", "--output", "x"}, "x", "--output is for metrics, not list"},
    {{"metrics", "--all"}, "", "--all is for update and check, not metrics"},
    {{"metrics", "--device", "usb:1-1"},
     "",
     "--device is for update, check and history, not metrics"},
    {{"metrics", "--json"}, "", "--json is not for metrics, which has a format of its own"},
};

TEST(ConsoleCommandLine, MetricsTakesTheFileItWrites) {
    for (const MetricsCase& entry : kMetricsCases) {
        SCOPED_TRACE(Shown(entry.arguments));
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(entry.arguments);
        EXPECT_EQ(parsed.output, entry.output);
        EXPECT_EQ(parsed.error, entry.error);
    }
}

TEST(ConsoleCommandLine, HistoryAndMetricsTakeFurtherHistoriesEachTimeTheyAreNamed) {
    const struct {
        std::vector<std::string_view> arguments;
        // In the order given, which the comparison of whole vectors checks. A missing value still
        // adds an entry, an empty one, so an error must be looked at before the files are used.
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {{"history"}, {}, ""},
        {{"history", "--history-file", "/var/lib/a", "--history-file=b"}, {"/var/lib/a", "b"}, ""},
        {{"--history-file", "a", "metrics", "--output", "m"}, {"a"}, ""},
        {{"history", "--history-file"}, {""}, "option '--history-file' requires a file name"},
        {{"update", "--history-file", "a"},
         {"a"},
         "--history-file is for history and metrics, not update"},
        {{"list", "--history-file=a"},
         {"a"},
         "--history-file is for history and metrics, not list"},
    };
    // The row type has no name, hence auto.
    for (const auto& entry : cases) {
        SCOPED_TRACE(Shown(entry.arguments));
        const ConsoleCommandLine parsed = ParseConsoleCommandLine(entry.arguments);
        EXPECT_EQ(parsed.historyFiles, entry.files);
        EXPECT_EQ(parsed.error, entry.error);
    }
}

}  // namespace

namespace {

TEST(PrinterIdentifiers, NameOnePrinterWithOrWithoutItsSerialNumber) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // A serial number counts only when both sides have one. The relation is therefore not
    // transitive: usb:1-4.2 matches both :KV0042 and :KV0043, which do not match each other, so it
    // cannot serve for grouping or as the equality of a key. For virtual printers the colon
    // belongs to the name, and "a:b" is not "a".
    const Case cases[] = {
        {"usb:1-4.2", "usb:1-4.2", true},
        {"usb:1-4.2:KV0042", "usb:1-4.2", true},
        {"usb:1-4.2", "usb:1-4.2:KV0042", true},
        {"usb:1-4.2:KV0042", "usb:1-4.2:KV0043", false},
        {"usb:1-4.2", "usb:1-4.3", false},
        {"usb:1-4", "usb:1-4.2", false},
        {"virtual:hlr7300-1", "virtual:hlr7300-1", true},
        {"virtual:a:b", "virtual:a", false},
        {"virtual:p", "usb:p", false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(SamePrinter(entry.first, entry.second), entry.same)
            << entry.first << " / " << entry.second;
    }
    // The backend ends at the first colon; the one before the serial number plays no part.
    EXPECT_EQ(BackendOf("usb:1-4.2:KV0042"), "usb");
    EXPECT_EQ(BackendOf("virtual:p"), "virtual");
}

}  // namespace
