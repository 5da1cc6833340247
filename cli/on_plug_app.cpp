/*
 * Runs the on-plug program from its arguments to its exit status. RunOnPlugProgram answers help,
 * version and usage errors itself, and hands a run to RunTry and the other commands to Switch.
 * RunTry gathers its settings from the command line, the environment and the program's own place,
 * and checks them before OnPlugRun starts.
 */
#include "cli/on_plug_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/on_plug_command_line.h"
#include "cli/on_plug_run.h"
#include "cli/on_plug_switch.h"

namespace {

constexpr int kFailed = 1;
// Kept apart from kFailed, so that a script asking for the status can tell disabled from a
// failure.
constexpr int kDisabled = 3;
constexpr int kUsage = 64;

int Complain(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kOnPlugProgramName, problem.c_str());
    return kFailed;
}

// systemd gives the state directory of the unit in STATE_DIRECTORY (the first, where the
// unit names several).
std::string StateDirectory() {
    const char* value = std::getenv("STATE_DIRECTORY");
    // A variable that is not set counts as empty, and RunTry refuses that. With "/a:/b" the result
    // is "/a"; without a colon, find gives npos and the whole text is kept.
    const std::string directories = value != nullptr ? value : "";
    return directories.substr(0, directories.find(':'));
}

// Run must be dealt with before this: a command that is neither Status nor Enable is taken as
// Disable.
int Switch(const OnPlugCommandLine& commandLine) {
    OnPlugSwitch onPlugSwitch(commandLine.root);
    if (commandLine.command == OnPlugCommand::Status) {
        const bool enabled = onPlugSwitch.Enabled();
        std::printf("%s\n", enabled ? "enabled" : "disabled");
        // An answer that could not be written counts as a failure, whichever answer it was.
        return std::fflush(stdout) != 0 ? kFailed : enabled ? 0 : kDisabled;
    }
    const bool enable = commandLine.command == OnPlugCommand::Enable;
    if (!(enable ? onPlugSwitch.Enable() : onPlugSwitch.Disable())) {
        return Complain(onPlugSwitch.Error());
    }
    // The change itself has succeeded by now, so the note is only shown and the status stays 0.
    if (!onPlugSwitch.ReloadNote().empty()) {
        std::fprintf(stderr, "%s: %s\n", kOnPlugProgramName, onPlugSwitch.ReloadNote().c_str());
    }
    return 0;
}

int RunTry(const OnPlugCommandLine& commandLine) {
    OnPlugRunSettings settings;
    settings.kernelName = commandLine.kernelName;
    settings.stateDirectory = StateDirectory();
    settings.consoleProgram = ConsoleProgramBesideThisOne();
    // The test for empty comes first because front() needs a character. A relative path is refused
    // too.
    if (settings.stateDirectory.empty() || settings.stateDirectory.front() != '/') {
        return Complain(
            "STATE_DIRECTORY names no directory: run is for the service "
            "hlr7300-lut-update-on-plug@.service, which sets it");
    }
    if (settings.consoleProgram.empty()) {
        return Complain("the console program beside this one cannot be found");
    }
    return OnPlugRun(settings, stderr).Run();
}

}  // namespace

int RunOnPlugProgram(int argc, char** argv) {
    // Skips the program's name, and gives an empty list when argc is 0. The views point into argv.
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const OnPlugCommandLine commandLine = ParseOnPlugCommandLine(arguments);
    // Looked at before the error, so a request for help is answered even if the parser also
    // reports a mistake.
    if (commandLine.help || commandLine.version) {
        std::fputs((commandLine.help ? OnPlugHelpText() : OnPlugVersionText()).c_str(), stdout);
        return std::fflush(stdout) != 0 ? kFailed : 0;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", kOnPlugProgramName, commandLine.error.c_str(),
                     OnPlugUsageHint().c_str());
        return kUsage;
    }
    if (commandLine.command == OnPlugCommand::Run) {
        return RunTry(commandLine);
    }
    return Switch(commandLine);
}
