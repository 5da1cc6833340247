// The emulator's command line: which devices it attaches, the state its printer starts in
// and the faults it shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emulator/printer.h"

namespace emulator {

struct EmulatorOptions {
    unsigned devices = 1;
    // The device directory's name; several devices get "-00", "-01", ... after it. Empty:
    // "hlr7300-<process id>".
    std::string name;
    std::uint16_t vendor;
    std::uint16_t product;
    PrinterSetup setup;
    Faults faults;

    EmulatorOptions();
};

struct CommandLine {
    bool help = false;
    bool version = false;
    EmulatorOptions options;
    // Empty when the command line is good.
    std::string error;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

std::string UsageText();
// The first line as help2man reads it: program (package) version.
std::string VersionText();
// Every option that the command line takes.
std::vector<std::string> OptionNames();

// The names of the device directories to attach.
std::vector<std::string> DeviceNames(const EmulatorOptions& options, long processId);

}  // namespace emulator
