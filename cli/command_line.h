// The console program's command line: one command and its options, GNU style.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ConsoleCommand { None, Update, Check, List, History, Metrics };

struct ConsoleCommandLine {
    ConsoleCommand command = ConsoleCommand::None;
    bool json = false;
    bool help = false;
    bool version = false;
    // --device ID: the printer of that identifier, whatever else is attached (update,
    // check), or only its lines (history). Empty: no printer named.
    std::string device;
    // --all: every attached printer, side by side (update, check).
    bool all = false;
    // --jobs N: with --all, at most that many printers at once; 0 when not given (all of
    // them at once).
    int jobs = 0;
    // --output FILE (metrics): the file to write in place of standard output.
    std::string output;
    // --history-file FILE, again for each (history, metrics): histories to read besides the
    // user's own.
    std::vector<std::string> historyFiles;
    // -q/--quiet: only a failure's message and reason; -v/--verbose: also every frame.
    bool quiet = false;
    bool verbose = false;
    // --part-of-all: the run is one printer's of --all, started by it; it tells its parent
    // on standard output when writing begins, and leaves its results to the parent.
    bool partOfAll = false;
    // --on-plug: run by the on-plug service, whose name the history's lines then carry;
    // nothing else changes.
    bool onPlug = false;
    // Why the command line is not understood; empty when it is.
    std::string error;
};

// Options may stand before or after the command; "--" ends the options. --help and
// --version win over everything else, a mistake included, as GNU programs have it.
ConsoleCommandLine ParseConsoleCommandLine(std::span<const std::string_view> arguments);

const char* CommandName(ConsoleCommand command);

inline constexpr const char* kConsoleProgramName = "hlr7300-lut-update-cli";
// The option with which --all starts each printer's run.
inline constexpr const char* kPartOfAllOption = "--part-of-all";
inline constexpr const char* kOnPlugProgramName = "hlr7300-lut-update-on-plug";

// The program that a run's history lines name.
const char* RecordedProgramName(const ConsoleCommandLine& commandLine);

// The texts of --help and --version, and the usage lines after a mistake. COMMAND --help
// gives that command's usage and options alone.
std::string HelpText();
std::string HelpText(ConsoleCommand command);
std::string VersionText();
std::string UsageHint();
