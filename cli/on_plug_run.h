// One try of the update on plug, as its service runs it: the console program's update of the
// printer at that USB port, with --json so that the journal holds its summary, and its
// messages passed on as they come. The verdict on the try decides the service's status and
// the count of tries kept in the state directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/on_plug_retry.h"

struct OnPlugRunSettings {
    // The printer's USB device, as the kernel names it (1-4.2); its identifier is usb:1-4.2.
    std::string kernelName;
    // Where the count of tries is kept ($STATE_DIRECTORY of the service).
    std::string stateDirectory;
    // The console program, by its path.
    std::string consoleProgram;
};

class OnPlugRun {
  public:
    OnPlugRun(OnPlugRunSettings settings, std::FILE* messages);

    // Runs the try; returns the service's exit status (0, 1 or 75).
    int Run();

    // The console's arguments for the printer, its own name first.
    static std::vector<std::string> ConsoleArguments(const std::string& kernelName);

  private:
    RunReport RunConsole(const std::string& id);
    void Say(const std::string& line);

    OnPlugRunSettings settings;
    std::FILE* messages;
};

// The console program beside this program's own executable; empty when that is not known.
std::string ConsoleProgramBesideThisOne();
