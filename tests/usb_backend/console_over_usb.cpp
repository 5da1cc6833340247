/*
 * Runs the console program once per call as a child process and hands back its exit status and
 * both output streams. Run builds the command line and environment, waits for the child, then
 * reads the two files it wrote. The run counter gives each call its own file names, while the
 * state directory in scratch is shared, so later runs see what earlier ones stored.
 */
#include "tests/usb_backend/console_over_usb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

ConsoleOverUsbRunner::ConsoleOverUsbRunner(fs::path scratch) : scratch(std::move(scratch)) {}

ConsoleRun ConsoleOverUsbRunner::Run(
    const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& environment,
    bool withoutCapabilities) {
    ChildOptions options;
    // Only root has capabilities to shed here; for another user the flag changes nothing. setpriv
    // comes first and starts the program after "--".
    if (withoutCapabilities && geteuid() == 0) {
        options.arguments = {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"};
    }
    options.arguments.push_back(
        (fs::path(std::getenv("LUT_TEST_BIN_DIR")) / "hlr7300-lut-update-cli").string());
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment;
    // Set after the caller's map is copied, so these two win over the caller's values.
    options.environment["VELQPORT_BACKEND"] = "usb";
    options.environment["XDG_STATE_HOME"] = (scratch / "state").string();
    options.workingDirectory = scratch.string();
    const std::string stem = (scratch / ("run-" + std::to_string(runs++))).string();
    options.outputFile = stem + ".out";
    ConsoleRun run;
    {
        ChildProcess child(options, stem + ".err");
        // A child that outlasts the wait or is ended by a signal leaves status at -1, which no
        // exit status can equal.
        if (child.WaitForExit(kProcessPatience) && WIFEXITED(child.Status())) {
            run.status = WEXITSTATUS(child.Status());
        }
    }
    run.out = ReadWholeFile(stem + ".out");
    run.err = ReadWholeFile(stem + ".err");
    return run;
}
