/*
 * Parses the console program's arguments into a ConsoleCommandLine and builds the usage, version
 * and help texts. Parsing does not stop at a mistake: the first one is kept in error, later ones
 * are dropped, and the rules about combinations are checked only after the last argument, so
 * options may stand before or after the command. The help exists once, as the text of HelpText();
 * the help of a single command is cut out of it by searching for headings and indentation, so the
 * layout of that text is read by code as well as by users.
 */
#include "cli/command_line.h"

#include "cli/printer_id.h"
#include "platform/text/printable_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "lut_version.h"

namespace {

// A lone "-" is an operand, not an option, and so ends as an unknown command or an extra operand.
bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// An option with a value, as NAME VALUE or NAME=VALUE, into value; index moves past a value
// taken from the next argument. False when the argument is not that option.
bool TakeValueOption(std::span<const std::string_view> arguments, std::size_t& index,
                     std::string_view name, const char* what, std::string& value,
                     ConsoleCommandLine& result) {
    const std::string_view argument = arguments[index];
    // The = belongs to the comparison, so that a longer option that merely begins with name does
    // not match. For --device=usb:1-2 the name has 8 characters and the value starts at index 9,
    // giving usb:1-2.
    if (argument.starts_with(std::string(name) + "=")) {
        value = argument.substr(name.size() + 1);
    } else if (argument != name) {
        return false;
    } else if (index + 1 < arguments.size()) {
        // The next argument is the value whatever it looks like, even when it begins with a dash.
        // index is the caller's loop counter: without the step the value would be parsed again, as
        // a command.
        value = arguments[++index];
    } else {
        // Clears what an earlier use of the option stored, so that the check below sees the value
        // as missing.
        value.clear();
    }
    // An empty value counts as a missing one, so --device= and a final --device give the same
    // message. An error already there stays, since the first mistake is the one reported.
    if (value.empty() && result.error.empty()) {
        result.error = "option '" + std::string(name) + "' requires " + what;
    }
    return true;
}

// --all, --device ID and --device=ID, which choose the printers, and --output FILE.
bool TakePrinterOption(std::span<const std::string_view> arguments, std::size_t& index,
                       ConsoleCommandLine& result) {
    if (arguments[index] == "--all") {
        result.all = true;
        return true;
    }
    if (arguments[index] == kPartOfAllOption) {
        result.partOfAll = true;
        return true;
    }
    // Each use gets its own string and is added to the list, while a repeated --device or --output
    // replaces the value before it.
    if (std::string file;
        TakeValueOption(arguments, index, "--history-file", "a file name", file, result)) {
        result.historyFiles.push_back(std::move(file));
        return true;
    }
    // TakeValueOption touches neither index nor the value unless the name matches, so the two can
    // be tried one after the other.
    return TakeValueOption(arguments, index, "--device", "an identifier", result.device, result) ||
           TakeValueOption(arguments, index, "--output", "a file name", result.output, result);
}

// The number of --jobs: a whole number of at least 1, in decimal digits alone.
void TakeJobs(std::string_view value, ConsoleCommandLine& result) {
    int jobs = 0;
    // from_chars reads a leading minus and stops at the first character that is no digit, so both
    // are tested below: 4x leaves end before the x, and a number too large for int comes back as
    // an error.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    const bool digitsAlone =
        !value.empty() && value.front() != '-' && value.front() != '+' && error == std::errc();
    // 0 is refused here, so a stored number is at least 1 and PrinterOptionMistake can take jobs
    // other than 0 as the sign that --jobs was given. 007 is accepted as 7.
    if (digitsAlone && end == value.data() + value.size() && jobs >= 1) {
        result.jobs = jobs;
    } else if (result.error.empty()) {
        result.error = "invalid number of jobs '" + std::string(value) +
                       "': give a whole number of at least 1";
    }
}

// --jobs N and --jobs=N; index moves past a value taken from the next argument. False when
// the argument is neither.
bool TakeJobsOption(std::span<const std::string_view> arguments, std::size_t& index,
                    ConsoleCommandLine& result) {
    const std::string_view argument = arguments[index];
    constexpr std::string_view kJobs = "--jobs";
    // Unlike a final --jobs, --jobs= reaches TakeJobs with an empty value and is reported as an
    // invalid number ''.
    if (argument.starts_with(std::string(kJobs) + "=")) {
        TakeJobs(argument.substr(kJobs.size() + 1), result);
        return true;
    }
    if (argument != kJobs) {
        return false;
    }
    if (index + 1 >= arguments.size()) {
        if (result.error.empty()) {
            result.error = "option '--jobs' requires a number";
        }
        return true;
    }
    TakeJobs(arguments[++index], result);
    return true;
}

// The combinations of a command and the printer options that mean nothing.
std::string PrinterOptionMistake(const ConsoleCommandLine& result) {
    // Called once all arguments are read and no error is set, so command is a real one here. The
    // tests run in order and the first that applies gives the message: history --all --jobs=2 is
    // told about --all, not about --jobs.
    const bool updateOrCheck =
        result.command == ConsoleCommand::Update || result.command == ConsoleCommand::Check;
    if (result.all && !result.device.empty()) {
        return "--all and --device exclude each other";
    }
    if (result.all && !updateOrCheck) {
        return std::string("--all is for update and check, not ") + CommandName(result.command);
    }
    if (!result.device.empty() &&
        (result.command == ConsoleCommand::List || result.command == ConsoleCommand::Metrics)) {
        return std::string("--device is for update, check and history, not ") +
               CommandName(result.command);
    }
    if (!result.output.empty() && result.command != ConsoleCommand::Metrics) {
        return std::string("--output is for metrics, not ") + CommandName(result.command);
    }
    if (!result.historyFiles.empty() && result.command != ConsoleCommand::History &&
        result.command != ConsoleCommand::Metrics) {
        return std::string("--history-file is for history and metrics, not ") +
               CommandName(result.command);
    }
    if (result.json && result.command == ConsoleCommand::Metrics) {
        return "--json is not for metrics, which has a format of its own";
    }
    if (result.jobs != 0 && !(result.all && updateOrCheck)) {
        return "--jobs is for update and check with --all";
    }
    // Accepted only for update or check with --device and --json and without --all: the form of a
    // run for one printer whose parent reads its result as JSON.
    if (result.partOfAll &&
        (!updateOrCheck || result.all || result.device.empty() || !result.json)) {
        return std::string(kPartOfAllOption) + " is for the runs that --all starts";
    }
    return {};
}

// The options that choose how much is said; true when the argument was one of them.
bool ParseOutputOption(std::string_view argument, ConsoleCommandLine& result) {
    if (argument == "-q" || argument == "--quiet") {
        result.quiet = true;
    } else if (argument == "-v" || argument == "--verbose") {
        result.verbose = true;
    } else {
        return false;
    }
    // Tested after either option, so the order of the two does not matter, and repeating one of
    // them is no mistake.
    if (result.quiet && result.verbose && result.error.empty()) {
        result.error = "options '--quiet' and '--verbose' exclude each other";
    }
    return true;
}

}  // namespace

ConsoleCommandLine ParseConsoleCommandLine(std::span<const std::string_view> arguments) {
    ConsoleCommandLine result;
    bool optionsEnded = false;
    // TakePrinterOption and TakeJobsOption also move index, past a value they consumed. The
    // branches that call them and ParseOutputOption have empty bodies because the condition has
    // already done the work. The IsOption branch must stay behind all known options, or it would
    // report them as unrecognized.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // Only the first -- is swallowed. After it every argument is an operand, so "-- update"
        // selects update and "-- --json" ends in an unknown command.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && argument == "--version") {
            result.version = true;
        } else if (!optionsEnded && argument == "--json") {
            result.json = true;
        } else if (!optionsEnded && argument == "--on-plug") {
            result.onPlug = true;
        } else if (!optionsEnded && ParseOutputOption(argument, result)) {
        } else if (!optionsEnded && TakePrinterOption(arguments, index, result)) {
        } else if (!optionsEnded && TakeJobsOption(arguments, index, result)) {
        } else if (!optionsEnded && IsOption(argument)) {
            if (result.error.empty()) {
                // Short options are not split: -qv is reported as the invalid option 'qv'.
                result.error = argument.starts_with("--")
                                   ? "unrecognized option '" + std::string(argument) + "'"
                                   : "invalid option -- '" + std::string(argument.substr(1)) + "'";
            }
        } else if (result.command != ConsoleCommand::None) {
            // A command was already chosen, so this operand is one too many: "update check"
            // reports the extra operand 'check'. After an unknown command, command is still None
            // and a later operand may set it, but the error about the unknown one stays.
            if (result.error.empty()) {
                result.error = "extra operand '" + std::string(argument) + "'";
            }
        } else if (argument == "update") {
            result.command = ConsoleCommand::Update;
        } else if (argument == "check") {
            result.command = ConsoleCommand::Check;
        } else if (argument == "list") {
            result.command = ConsoleCommand::List;
        } else if (argument == "history") {
            result.command = ConsoleCommand::History;
        } else if (argument == "metrics") {
            result.command = ConsoleCommand::Metrics;
        } else if (result.error.empty()) {
            result.error = "unknown command '" + std::string(argument) + "'";
        }
    }
    // Set for --help or --version alone as well, so a caller has to look at help and version
    // before it looks at error.
    if (result.error.empty() && result.command == ConsoleCommand::None) {
        result.error = "missing command";
    }
    if (result.error.empty()) {
        result.error = PrinterOptionMistake(result);
    }
    // One rule for every command: a printer that is not attached is each command's own
    // result, an identifier of no printer at all a mistake of the command line.
    if (result.error.empty() && !result.device.empty() && !IsPrinterIdentifier(result.device)) {
        result.error = "'" + PrintableText(result.device) +
                       "' is no printer identifier (usb:BUS-PORTS[:SERIAL] or virtual:NAME)";
    }
    return result;
}

// --on-plug only picks this name; no rule of PrinterOptionMistake looks at it, so it is accepted
// with every command.
const char* RecordedProgramName(const ConsoleCommandLine& commandLine) {
    return commandLine.onPlug ? kOnPlugProgramName : kConsoleProgramName;
}

// The names are used in messages and also to find a command's entry in the help, so they must
// match the spellings under "Commands:" and those that ParseConsoleCommandLine accepts. None gives
// an empty string.
const char* CommandName(ConsoleCommand command) {
    // There is no default case, so that a compiler can warn when a new command is left out.
    switch (command) {
        case ConsoleCommand::Update:
            return "update";
        case ConsoleCommand::Check:
            return "check";
        case ConsoleCommand::List:
            return "list";
        case ConsoleCommand::History:
            return "history";
        case ConsoleCommand::Metrics:
            return "metrics";
        case ConsoleCommand::None:
            break;
    }
    return "";
}

std::string UsageHint() {
    return std::string("Usage: ") + kConsoleProgramName + " [OPTION]... COMMAND\nTry '" +
           kConsoleProgramName + " --help' for more information.\n";
}

std::string VersionText() {
    return std::string(kConsoleProgramName) + " (KORVANDELL HLR7300 LUT Update Tool) " +
           LUT_VERSION +
           "\n"
           "The console program of the tool: the same update as the window's Download "
           "button.\n";
}

namespace {

// The commands each option is for; an option not named here is for every command.
struct OptionUse {
    // Spelled as OptionNameOf returns it, with both dashes and without =VALUE.
    const char* name;
    // An initializer_list does not own its elements. The arrays behind the table below live as
    // long as the table, because it is filled by braces at namespace scope; an OptionUse that
    // copies a list passed in as an argument would refer to elements that are soon gone.
    std::initializer_list<ConsoleCommand> commands;
};

constexpr ConsoleCommand kUpdate = ConsoleCommand::Update;
constexpr ConsoleCommand kCheck = ConsoleCommand::Check;
constexpr ConsoleCommand kList = ConsoleCommand::List;
constexpr ConsoleCommand kHistory = ConsoleCommand::History;
constexpr ConsoleCommand kMetrics = ConsoleCommand::Metrics;

// Steers only which option entries a command's help shows. What the parser refuses is decided by
// PrinterOptionMistake, so a change of the commands an option is for has to be made in both
// places, and in the text of the whole help.
const OptionUse kOptionUses[] = {
    {"--json", {kUpdate, kCheck, kList, kHistory}},
    {"--device", {kUpdate, kCheck, kHistory}},
    {"--all", {kUpdate, kCheck}},
    {"--jobs", {kUpdate, kCheck}},
    {"--output", {kMetrics}},
};

// The first long option named in an option's line of the help.
std::string OptionNameOf(std::string_view line) {
    // In "-h, --help     display this help" the search passes over the short form and finds
    // --help.
    const std::size_t begin = line.find("--");
    if (begin == std::string_view::npos) {
        return {};
    }
    std::size_t end = begin + 2;
    // Stops at the = of --device=ID and at the space after --json, while an inner dash stays part
    // of the name, as in --on-plug. The cast is needed because isalnum is undefined for negative
    // char values.
    while (end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '-')) {
        ++end;
    }
    return std::string(line.substr(begin, end - begin));
}

bool OptionIsFor(const std::string& name, ConsoleCommand command) {
    for (const OptionUse& use : kOptionUses) {
        if (name == use.name) {
            return std::find(use.commands.begin(), use.commands.end(), command) !=
                   use.commands.end();
        }
    }
    // An empty name, from an entry without a long option, ends here too and is shown for every
    // command.
    return true;
}

// The lines of a section of the whole help ("Commands:", "Options:") up to its blank line.
std::vector<std::string> SectionOf(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines;
    // The newlines on both sides make sure that the heading is a whole line, not words inside a
    // sentence. A heading on the very first line of the text would not be found, having no newline
    // before it.
    const std::size_t begin = help.find("\n" + heading + "\n");
    if (begin == std::string::npos) {
        return lines;
    }
    // Skips the heading and its two newlines: for "Commands:" that is 9 + 2 characters past begin.
    std::istringstream section(help.substr(begin + heading.size() + 2));
    // The first blank line ends the section, so an empty line put among the options would drop the
    // entries after it from the help of single commands.
    for (std::string line; std::getline(section, line) && !line.empty();) {
        lines.push_back(line);
    }
    return lines;
}

// An entry begins its line with two spaces and a name or option; its further lines are
// indented more.
bool BeginsEntry(const std::string& line) {
    // Two shapes begin an entry: text at index 2, as for "-q, --quiet", and a first character at
    // index 6, as for "--json", which has no short form. Further lines start at index 13 under
    // "Commands:" and 17 under "Options:"; one indented by only 2 or 6 would be taken for a new
    // entry. The size test guards the access to index 2.
    return line.starts_with("  ") && line.size() > 2 &&
           (line[2] != ' ' || line.find_first_not_of(' ') == 6);
}

// The entries of a section that keep is true of, each with its further lines.
template <typename Keep>
std::string EntriesOf(const std::vector<std::string>& lines, Keep keep) {
    std::string text;
    // Carries the decision for an entry over to its further lines; lines before the first entry
    // are dropped.
    bool kept = false;
    for (const std::string& line : lines) {
        if (BeginsEntry(line)) {
            kept = keep(line);
        }
        if (kept) {
            text += line + '\n';
        }
    }
    return text;
}

}  // namespace

// One command's part of the whole help: its entry among the commands and the options that
// are for it, taken from the whole help so that each is written once.
std::string HelpText(ConsoleCommand command) {
    const std::string help = HelpText();
    if (command == ConsoleCommand::None) {
        return help;
    }
    const std::string name = CommandName(command);
    const std::string entry = EntriesOf(SectionOf(help, "Commands:"), [&](const std::string& line) {
        // The space after the name keeps one command from matching another that merely begins with
        // it.
        return line.starts_with("  " + name + " ");
    });
    // For list this drops the entries of --device, --all, --jobs and --output and keeps, for
    // instance, --json and --quiet.
    const std::string options = EntriesOf(
        SectionOf(help, "Options:"),
        [&](const std::string& line) { return OptionIsFor(OptionNameOf(line), command); });
    // entry and options end each of their lines with a newline, so the single newline before "Try"
    // leaves one blank line.
    return std::string("Usage: ") + kConsoleProgramName + " [OPTION]... " + name + "\n\n" + entry +
           "\nOptions:\n" + options + "\nTry '" + kConsoleProgramName +
           " --help' for every command, the exit statuses,\nthe history and the environment.\n";
}

// HelpText(ConsoleCommand) reads this text back. Each heading must stand alone on its line, a
// blank line may come only at the end of a section, entries start at two or six spaces and their
// further lines deeper. A new command needs its name at index 2 with a space after it, or its own
// help shows no entry.
std::string HelpText() {
    return std::string("Usage: ") + kConsoleProgramName + " [OPTION]... COMMAND\n" +
           R"(Install the colour look-up tables (LUTs) that this program carries into the
KORVANDELL HLR7300 printer attached, without a window: the same checks, frames,
waits and messages as the Download button of hlr7300-lut-update. Where several
printers are attached, name one with --device or take them all with --all.

Commands:
  update     check that exactly one printer is attached and ready, read the
             versions it holds, and unless they are the expected ones send the
             new tables and read the versions back
  check      count and open the printer, poll its status and read its versions,
             list each segment's name as held and as expected on standard
             output, and say whether an update is needed; nothing is written
             to the printer
  list       a header line, then one line per attached printer on standard
             output: its identifier, its backend, whether it could be opened
             (and why not), its state from one status query (ready, busy,
             printing, in error, menu), the first LUT name it holds and whether
             it needs the update; nothing is written to the printers
  history    the updates and checks done so far, from the window and from this
             program, as a table on standard output (with --json, their lines)
  metrics    what list finds of each printer and the time and outcome of its
             last update in the history, in the Prometheus text format for the
             node exporter's textfile collector; a printer in use by another
             update is reported as in use and left alone

Options:
      --json     at the end, write one JSON object to standard output: the
                 command, the outcome, the message and its identifier, the
                 reason for it ("detail", "" when none), the names before and
                 after, the elapsed time and whether the printer was written
                 ("written": true once the first data frame has gone out, also
                 when the update then failed; "maybe" for a printer of --all
                 whose run ended without a summary after it began writing),
                 "ok" and "exit_status" (list: the printers; update or check
                 with --all: one result per printer)
      --device=ID  update or check the printer with this identifier (as list
                 shows it: usb:BUS-PORTS[:SERIAL] or virtual:NAME) whatever
                 else is attached; history: only that printer's lines. An ID
                 of another form ends every command with 64; a printer not
                 attached is no printer for update and check (20), and has
                 no lines for history (0)
      --all      update or check every attached printer side by side, each as
                 a single run of its own (update --device ID), then a summary on
                 standard output in the order of list: a line per printer and
                 the totals; each line of a printer's messages begins with its
                 identifier
      --jobs=N   with --all, at most N printers at once (default: all of them)
      --output=FILE  metrics: write FILE instead of standard output, under a
                 temporary name in its directory first and then renamed, so
                 that a reader never finds half a file
      --history-file=FILE  history, metrics: read this history too, beside
                 your own (a service's); again for each further one. It is
                 read only when it is a regular file with one name, of the
                 user of its directory and writable by nobody else
  -q, --quiet    say nothing but a failure's message and its reason (nothing at
                 all on success)
  -v, --verbose  also write one line per frame sent and reply read: what it is,
                 its length, how long it took and when
      --on-plug  name the on-plug service (hlr7300-lut-update-on-plug) as the
                 program in the history's lines; for that service's own runs
  -h, --help     display this help and exit
      --version  output version information and exit

Results (the segments of check, the summary of --all, list, history, and with
--json the JSON in their place) go to standard output; messages, the reason
for a failure, progress and the versions go to standard error. After a
message that ends a run in failure, one line says why: which step failed,
what the printer or the device library said (a node the user may not open, a
printer held by another program, a refused device directory, an unknown
VELQPORT_BACKEND) and what to do; list and --all with no printer say why none
was found. While the printer reports busy, a line says how long of its 20 s
the update has waited. With a file or directory named Sales.txt in the current
directory, a line says that the printer's state (printing, error, menu) is not
checked.

The progress follows the data actually sent, then the verification. On a
terminal it is one line rewritten in place, cut to the terminal's width
(TIOCGWINSZ, else COLUMNS); with TERM=dumb or unset, and through a pipe or
into a file, a plain line is written whenever the percentage has moved by ten
or more, and at 100%, without escape sequences or carriage returns.

A reader that goes away (a closed pipe) never ends the run: what cannot be
written to standard error is left out, and the update goes on to its end and
its own status. Standard input, output or error closed at start are opened
on /dev/null first, so that no file of the program takes their place.

SIGINT (Ctrl+C), SIGTERM and SIGHUP end the run at once as long as nothing has
been written to the printer, also while it waits for a silent printer. Once
the first data frame has been written they are held off until the versions
have been read back and verified, so that the printer is never left half
written; the run then ends with its own status.

Each printer is held by one run at a time: a second update or check of a
printer that is being updated ends at once with status 75. Runs on different
printers go on side by side.

Every update and check (each printer of --all too) adds one JSON line to
$XDG_STATE_HOME/hlr7300-lut-update/history.jsonl (~/.local/state when unset)
as it ends ("event": "ended"): time, run, program, command, id, before, after,
message_id, outcome, detail, written, exit_status, elapsed_ms. An update adds
a line with "event": "started" and the same run just before its first data
frame; a run with a start and no end is running while it holds its lock
beside the history, and otherwise went away while it was writing: history
shows it as went-away-while-writing, the printer may hold part of the new
tables, and an update mends it. The file keeps its newest lines within
1 MiB. A history that cannot be written is said in one line and leaves the
run's status as it is.

Exit status:
  0    update: updated and verified (--all: at least one printer, and none
       failed); check: the printer holds the expected versions
  1    update: the printer already holds the expected versions, nothing was
       written (--all: every printer did)
  2    check: an update is needed (with --all: for at least one printer)
  3    --all: stopped by a signal after a printer was written or may have
       been; the printers not begun are listed as not-begun
  20   no printer is connected, or it cannot be opened (message 2000); list
       and --all: no printer is attached (metrics: 0, with no printer in it)
  21   two or more printers are attached and no --device or --all names which
       (2001; a printer in use by another update counts too)
  22   the printer is printing (2002)
  23   the printer reports an error (2003)
  24   the printer's versions cannot be read (2004)
  27   the transfer ran out of time (2007)
  28   the exchange with the printer failed (2008)
  31   the printer is showing its menu (2011)
  64   the command line is not understood, or --device names no identifier
       (for every command)
  66   history, metrics: a history cannot be read or is refused
  69   the device library cannot be loaded ("Velqport.dll Not Found.")
  70   the LUT image is missing from the program
  74   the JSON summary, list, history, metrics, or --help or --version, could
       not be written to standard output, or metrics to its --output file (the
       update has run to its end all the same, and the history keeps the
       status of its ending: the one place where the two differ)
  75   the printer is in use by another update or program (message 2026: do
       not power it off; wait, and run again)
  78   list, metrics, --device, --all: the device library gives no printer
       identifiers
  129, 130, 143
       interrupted by SIGHUP, SIGINT or SIGTERM before anything was written
       (--all: to any printer)

With --all the status is as above for the printers together, else that of
the first failure in the order of list (28 for a printer whose run went away
while writing). A signal reaches every printer's run: a printer in its
transfer finishes its update, one not written yet ends at once, and printers
not yet begun are left as they are and listed as not-begun; the status is
then 3 when a printer was written or may have been, else 128 plus the
signal's number. A signal that comes when every printer is past its first
data frame changes no status.

Environment:
  VELQPORT_DEVICE_DIR   where the device library looks for printers
  XDG_STATE_HOME        where the history is kept
  TERM, COLUMNS         whether and how wide the progress line is drawn
)";
}
