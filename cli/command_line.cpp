#include "cli/command_line.h"

#include <charconv>
#include <string>

#include "lut_version.h"

namespace {

bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// An option with a value, as NAME VALUE or NAME=VALUE, into value; index moves past a value
// taken from the next argument. False when the argument is not that option.
bool TakeValueOption(std::span<const std::string_view> arguments, std::size_t& index,
                     std::string_view name, const char* what, std::string& value,
                     ConsoleCommandLine& result) {
    const std::string_view argument = arguments[index];
    if (argument.starts_with(std::string(name) + "=")) {
        value = argument.substr(name.size() + 1);
    } else if (argument != name) {
        return false;
    } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
    } else {
        value.clear();
    }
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
    return TakeValueOption(arguments, index, "--device", "an identifier", result.device, result) ||
           TakeValueOption(arguments, index, "--output", "a file name", result.output, result);
}

// The number of --jobs: a whole number of at least 1, in decimal digits alone.
void TakeJobs(std::string_view value, ConsoleCommandLine& result) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    const bool digitsAlone =
        !value.empty() && value.front() != '-' && value.front() != '+' && error == std::errc();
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
    if (result.json && result.command == ConsoleCommand::Metrics) {
        return "--json is not for metrics, which has a format of its own";
    }
    if (result.jobs != 0 && !(result.all && updateOrCheck)) {
        return "--jobs is for update and check with --all";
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
    if (result.quiet && result.verbose && result.error.empty()) {
        result.error = "options '--quiet' and '--verbose' exclude each other";
    }
    return true;
}

}  // namespace

ConsoleCommandLine ParseConsoleCommandLine(std::span<const std::string_view> arguments) {
    ConsoleCommandLine result;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && argument == "--version") {
            result.version = true;
        } else if (!optionsEnded && argument == "--json") {
            result.json = true;
        } else if (!optionsEnded && ParseOutputOption(argument, result)) {
        } else if (!optionsEnded && TakePrinterOption(arguments, index, result)) {
        } else if (!optionsEnded && TakeJobsOption(arguments, index, result)) {
        } else if (!optionsEnded && IsOption(argument)) {
            if (result.error.empty()) {
                result.error = argument.starts_with("--")
                                   ? "unrecognized option '" + std::string(argument) + "'"
                                   : "invalid option -- '" + std::string(argument.substr(1)) + "'";
            }
        } else if (result.command != ConsoleCommand::None) {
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
    if (result.error.empty() && result.command == ConsoleCommand::None) {
        result.error = "missing command";
    }
    if (result.error.empty()) {
        result.error = PrinterOptionMistake(result);
    }
    return result;
}

const char* CommandName(ConsoleCommand command) {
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
                 when the update then failed) (list: the printers; update or
                 check with --all: one result per printer)
      --device=ID  update or check the printer with this identifier (as list
                 shows it: usb:BUS-PORTS[:SERIAL] or virtual:NAME) whatever
                 else is attached; history: only that printer's lines
      --all      update or check every attached printer side by side, each as
                 a single run of its own (update --device ID), then a summary on
                 standard output in the order of list: a line per printer and
                 the totals; each line of a printer's messages begins with its
                 identifier
      --jobs=N   with --all, at most N printers at once (default: all of them)
      --output=FILE  metrics: write FILE instead of standard output, under a
                 temporary name in its directory first and then renamed, so
                 that a reader never finds half a file
  -q, --quiet    say nothing but a failure's message and its reason (nothing at
                 all on success)
  -v, --verbose  also write one line per frame sent and reply read: what it is,
                 its length, how long it took and when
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
frame; a run with a start and no end went away while it was writing, and
history shows it as went-away-while-writing: the printer may hold part of the
new tables, and an update mends it. The file keeps its newest lines within
1 MiB. A history that cannot be written is said in one line and leaves the
run's status as it is.

Exit status:
  0    update: updated and verified; check: the printer holds the expected
       versions
  1    update: the printer already holds the expected versions (nothing written)
  2    check: an update is needed (with --all: for at least one printer)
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
  66   history: the history cannot be read
  69   the device library cannot be loaded ("Velqport.dll Not Found.")
  70   the LUT image is missing from the program
  74   the JSON summary, list, history, metrics, or --help or --version, could
       not be written to standard output, or metrics to its --output file (the
       update has run to its end all the same)
  75   the printer is in use by another update or program (message 2026: do
       not power it off; wait, and run again)
  78   list, metrics, --device, --all: the device library gives no printer
       identifiers
  129, 130, 143
       interrupted by SIGHUP, SIGINT or SIGTERM before anything was written

With --all the status is 0 when every printer was updated or already up to
date (check: held the expected versions), else that of the first failure in
the order of list. A signal reaches every printer's run: a printer in its
transfer finishes its update, one not written yet ends at once, and printers
not yet begun are left as they are; the status is then 128 plus the signal's
number.

Environment:
  VELQPORT_DEVICE_DIR   where the device library looks for printers
  XDG_STATE_HOME        where the history is kept
  TERM, COLUMNS         whether and how wide the progress line is drawn
)";
}
