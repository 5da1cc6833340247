// What a command that reaches printers runs in: its messages on standard error, the
// interruption gate and the hold that the console's own code runs under, the watch of the
// stop signals, and the device library, bound once before the command starts.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/interruption_gate.h"
#include "platform/system/signal_watcher.h"
#include "update/update_report.h"

class InterruptionSignals;

class CommandFrame {
  public:
    CommandFrame(const ConsoleCommandLine& commandLine, InterruptionSignals& signals);

    // Runs command under the hold, and then lets go of it; the command's exit status. With
    // endInterrupted the stop signals are watched meanwhile: one that comes before anything
    // is written ends the run there, under the hold. Without it the command takes them
    // itself.
    int Run(const std::function<int()>& command, InterruptionGate::EndRun endInterrupted);
    // Binds the device library; when it cannot be, says so and gives the run's ending in
    // ending.
    bool BindLibrary(UpdateReport& ending);

    ConsoleOutput& Output() { return output; }
    InterruptionGate& Gate() { return gate; }
    std::unique_lock<std::mutex>& Hold() { return hold; }

  private:
    ConsoleOutput output;
    InterruptionGate gate;
    // The console's own code runs under this hold; the update runs without it.
    std::unique_lock<std::mutex> hold;
    InterruptionSignals& signals;
    InterruptionGate::EndRun endInterrupted;
    // Last, so that it is stopped first, while everything it may touch is still there.
    std::optional<SignalWatcher> watcher;
};

// Says so when the bound device library gives no printer identifiers, which what (a command,
// or an option of one) needs.
bool LacksIdentifiers(ConsoleOutput& output, const std::string& what);
