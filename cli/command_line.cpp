#include "cli/command_line.h"

#include <string>

namespace {

bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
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
    for (const std::string_view argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.help = true;
        } else if (!optionsEnded && argument == "--version") {
            result.version = true;
        } else if (!optionsEnded && argument == "--json") {
            result.json = true;
        } else if (!optionsEnded && ParseOutputOption(argument, result)) {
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
        } else if (result.error.empty()) {
            result.error = "unknown command '" + std::string(argument) + "'";
        }
    }
    if (result.error.empty() && result.command == ConsoleCommand::None) {
        result.error = "missing command";
    }
    return result;
}

const char* CommandName(ConsoleCommand command) {
    switch (command) {
        case ConsoleCommand::Update:
            return "update";
        case ConsoleCommand::Check:
            return "check";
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
           R"(Install the colour look-up tables (LUTs) that this program carries into the one
KORVANDELL HLR7300 printer attached, without a window: the same checks, frames,
waits and messages as the Download button of hlr7300-lut-update.

Commands:
  update     check that exactly one printer is attached and ready, read the
             versions it holds, and unless they are the expected ones send the
             new tables and read the versions back
  check      count and open the printer, poll its status and read its versions,
             list each segment's name as held and as expected, and say whether an
             update is needed; nothing is written to the printer

Options:
      --json     at the end, write one JSON object to standard output: the
                 command, the outcome, the message and its identifier, the
                 reason for it ("detail", "" when none), the names before and
                 after, and the elapsed time
  -q, --quiet    say nothing but a failure's message and its reason (nothing at
                 all on success)
  -v, --verbose  also write one line per frame sent and reply read: what it is,
                 its length, how long it took and when
  -h, --help     display this help and exit
      --version  output version information and exit

Messages, the reason for a failure, progress and the versions go to standard
error. After a message that ends a run in failure, one line says why: which
step failed, what the printer or the device library said (a node the user may
not open, a printer held by another program, a refused device directory, an
unknown VELQPORT_BACKEND) and what to do. While the printer reports busy, a
line says how long of its 20 s the update has waited. With a file or directory
named Sales.txt in the current directory, a line says that the printer's state
(printing, error, menu) is not checked.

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

Only one update or check runs at a time for each user and desktop.

Exit status:
  0    update: updated and verified; check: the printer holds the expected
       versions
  1    update: the printer already holds the expected versions (nothing written)
  2    check: an update is needed
  20   no printer is connected, or it cannot be opened (message 2000)
  21   two or more printers are connected (2001)
  22   the printer is printing (2002)
  23   the printer reports an error (2003)
  24   the printer's versions cannot be read (2004)
  27   the transfer ran out of time (2007)
  28   the exchange with the printer failed (2008)
  31   the printer is showing its menu (2011)
  64   the command line is not understood
  69   the device library cannot be loaded ("Velqport.dll Not Found.")
  70   the LUT image is missing from the program
  71   the lock against a second update cannot be taken
  74   the JSON summary, or --help or --version, could not be written to
       standard output (the update has run to its end all the same)
  75   another update or check is running
  129, 130, 143
       interrupted by SIGHUP, SIGINT or SIGTERM before anything was written

Environment:
  VELQPORT_DEVICE_DIR   where the device library looks for printers
  TERM, COLUMNS         whether and how wide the progress line is drawn
)";
}
