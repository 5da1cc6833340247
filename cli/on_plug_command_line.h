// The command line of hlr7300-lut-update-on-plug: the switch that turns the update on plug
// on and off, and the one try of an update that its service runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

enum class OnPlugCommand { None, Enable, Disable, Status, Run };

struct OnPlugCommandLine {
    OnPlugCommand command = OnPlugCommand::None;
    bool help = false;
    bool version = false;
    // --root DIR: the switch acts on the system below DIR instead of "/", as for an image
    // being built; udev is then not asked to reload.
    std::string root = "/";
    // run: the kernel name of the printer's USB device (BUS-PORTS, e.g. 1-4.2).
    std::string kernelName;
    // Why the command line is not understood; empty when it is.
    std::string error;
};

OnPlugCommandLine ParseOnPlugCommandLine(std::span<const std::string_view> arguments);

// Whether the name is one the kernel gives a USB device on a port: the bus number, a dash,
// then the port numbers joined by dots (1-1, 3-4.2.1). Root hubs (usb1) and interfaces
// (1-1:1.0) are not.
bool IsUsbPortKernelName(std::string_view name);

std::string OnPlugHelpText();
std::string OnPlugVersionText();
std::string OnPlugUsageHint();
