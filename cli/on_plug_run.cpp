/*
 * Runs the console program once as a child process, passes its output on and turns its ending into
 * an exit status. Run reads the count of earlier tries, has RunConsole make a RunReport of the
 * child, lets JudgeOnPlugTry weigh the two, and then keeps or drops the count. The count is all
 * that links one try to the next, as each is a process of its own.
 */
#include "cli/on_plug_run.h"

#include <unistd.h>

#include <filesystem>

#include "cli/child_report.h"
#include "cli/command_line.h"
#include "cli/on_plug_tries.h"
#include "platform/system/files.h"
#include "platform/system/spawned_process.h"

namespace {

std::string Tries(int count) {
    return std::to_string(count) + (count == 1 ? " try" : " tries");
}

}  // namespace

std::string ConsoleProgramBesideThisOne() {
    std::error_code failure;
    const std::filesystem::path self = std::filesystem::read_symlink(kOwnExecutable, failure);
    if (failure) {
        return {};
    }
    return (self.parent_path() / kConsoleProgramName).string();
}

OnPlugRun::OnPlugRun(OnPlugRunSettings settings, std::FILE* messages)
    : settings(std::move(settings)), messages(messages) {}

std::vector<std::string> OnPlugRun::ConsoleArguments(const std::string& kernelName) {
    return {kConsoleProgramName, "--on-plug", "--json", "update", "--device=usb:" + kernelName};
}

// Flushed line by line, since the child's output goes straight to the descriptors and would
// otherwise overtake a buffered message.
void OnPlugRun::Say(const std::string& line) {
    std::fprintf(messages, "%s: %s\n", kOnPlugProgramName, line.c_str());
    std::fflush(messages);
}

// A child that cannot be started still gives a report, made from the start error alone, so Run has
// one path for all endings. Only standard output is gathered for the report; standard error is
// just passed on.
RunReport OnPlugRun::RunConsole(const std::string& id) {
    ChildEnding ending;
    SpawnedProcess console;
    if (!console.Start(settings.consoleProgram, ConsoleArguments(settings.kernelName))) {
        ending.startError = console.Error();
        return ReportOfChild("update", id, ending);
    }
    // Passed on as it comes, so that the journal has the messages in their order and a try
    // that is stopped still leaves what it said.
    while (!console.OutputEnded()) {
        const int descriptors[] = {console.OutputDescriptor(), console.ErrorDescriptor()};
        WaitForInput(descriptors, -1);
        std::string output;
        std::string errors;
        console.ReadAvailable(output, errors);
        WriteAll(STDOUT_FILENO, output);
        WriteAll(STDERR_FILENO, errors);
        ending.output += output;
    }
    // Reaped only after both outputs have ended: a child still writing could block on a full pipe
    // while this process waited for it. The exit status and signal are read after that.
    console.Reap();
    ending.exited = console.Exited();
    ending.exitStatus = console.ExitStatus();
    ending.signalNumber = console.EndingSignal();
    return ReportOfChild("update", id, ending);
}

int OnPlugRun::Run() {
    const std::string id = "usb:" + settings.kernelName;
    OnPlugTries tries(settings.stateDirectory, settings.kernelName);
    // With 3 kept, this is try 4: a printer still busy then gets GivenUp, as 4 < kOnPlugTries is
    // false, where try 3 would have got TryAgain.
    const int tryNumber = tries.Made() + 1;
    const RunReport report = RunConsole(id);
    const OnPlugVerdict verdict = JudgeOnPlugTry(report, tryNumber);
    const std::string which = "try " + std::to_string(tryNumber) + " of " +
                              std::to_string(kOnPlugTries) + " on " + id + " ended " +
                              report.outcome;
    switch (verdict) {
        case OnPlugVerdict::Done:
            Say(which + (report.written == Written::Yes ? "" : ", nothing written"));
            break;
        case OnPlugVerdict::TryAgain:
            Say(which + ", the printer untouched; it is tried again when the service restarts");
            break;
        case OnPlugVerdict::GivenUp:
            Say(which + ", the printer untouched; given up after " + Tries(tryNumber) +
                " until it is plugged in again");
            break;
        case OnPlugVerdict::Failed:
            Say(which +
                (report.written != Written::No ? ", the printer may be partly written;" : ";") +
                " not tried again until it is plugged in again");
            break;
    }
    // Only TryAgain leaves a count behind. Any other verdict removes it, so the next arrival
    // starts at try 1. A failure here is reported, but the exit status remains the verdict's.
    const bool kept = verdict == OnPlugVerdict::TryAgain ? tries.Keep(tryNumber) : tries.Forget();
    if (!kept) {
        Say(tries.Error());
    }
    return OnPlugExitStatus(verdict);
}
