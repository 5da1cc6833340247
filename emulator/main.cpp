// The HLR7300 printer emulator: attaches virtual devices and plays the printer on them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/attached_device.h"
#include "emulator/device_server.h"
#include "emulator/event_loop.h"
#include "emulator/log_output.h"
#include "emulator/options.h"
#include "emulator/stale_devices.h"
#include "platform/system/interruption.h"
#include "platform/system/standard_streams.h"
#include "velqport/virtual/device_root.h"

// Works in an order that matters: the command line is settled first, so help, version and a bad
// option touch no device; then the streams and signals are set up; only then are devices attached.
// Returns 2 for a command line that is refused, 1 when setting up fails and 0 after a normal stop.
int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range stays empty instead of starting
    // past its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const emulator::CommandLine commandLine = emulator::ParseCommandLine(arguments);
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "hlr7300-emulator: %s\nTry 'hlr7300-emulator --help'.\n",
                     commandLine.error.c_str());
        return 2;
    }
    if (commandLine.help || commandLine.version) {
        const std::string text = commandLine.help ? emulator::UsageText() : emulator::VersionText();
        std::fputs(text.c_str(), stdout);
        // The text may sit in stdio's buffer until here, so a full disk or a closed output shows
        // up in the flush and not in fputs.
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    const emulator::EmulatorOptions& options = commandLine.options;

    // A standard descriptor that is closed would be taken by the next socket made, and the
    // log would go to a host.
    OpenClosedStandardDescriptors();
    // One line per frame, seen as it happens even through a pipe, and never waited for.
    emulator::LogOutput output(STDOUT_FILENO);
    emulator::LogOutput errors(STDERR_FILENO);
    const auto printLine = [&output](std::string_view line) { output.Line(line); };
    const auto fail = [&errors](const std::string& message) {
        errors.Line("hlr7300-emulator: " + message);
        return 1;
    };
    IgnoreBrokenPipes();
    // Made before any device is attached, so that Serve gets a stop as data and main can still
    // detach what it attached.
    InterruptionSignals signals;
    if (!signals.Valid()) {
        return fail("cannot watch for stop signals");
    }

    std::string error;
    const std::string rootPath = velqport::ChooseDeviceRoot(
        std::getenv("VELQPORT_DEVICE_DIR"), std::getenv("XDG_RUNTIME_DIR"), velqport::DeviceUser());
    const auto root = emulator::DeviceRoot::Open(rootPath, error);
    if (!root) {
        return fail(error);
    }
    // The names are needed before attaching, because the removal of stale devices is given them
    // too.
    const std::vector<std::string> names =
        emulator::DeviceNames(options, static_cast<long>(getpid()));
    for (const std::string& stale : emulator::RemoveStaleDevices(*root, names)) {
        printLine("removed " + root->Path() + "/" + stale +
                  ", left behind by an emulator that "
                  "is gone");
    }
    std::vector<std::unique_ptr<emulator::DeviceServer>> servers;
    for (const std::string& name : names) {
        auto device =
            emulator::AttachedDevice::Attach(*root, name, options.vendor, options.product, error);
        if (!device) {
            // Returning destroys servers, and with it the devices attached in earlier rounds.
            return fail(error);
        }
        // Two 16-bit numbers take at most nine characters with the colon, and the closing zero
        // makes ten.
        char id[16];
        std::snprintf(id, sizeof(id), "%04x:%04x", options.vendor, options.product);
        printLine(name + ": attached " + device->Path() + " (id " + id + ")");
        // The name is copied into the callback because the server outlives this round of the loop;
        // printLine can be held by reference because it is declared before servers.
        servers.push_back(std::make_unique<emulator::DeviceServer>(
            std::move(device), emulator::Printer(options.setup, options.faults),
            [name, &printLine](std::string_view line) {
                printLine(name + ": " + std::string(line));
            }));
    }

    const int stopSignal = emulator::Serve(servers, signals, printLine);
    // Serve has already reported and erased the devices that left, so these are the ones still
    // attached.
    for (const auto& server : servers) {
        printLine(server->Device().Name() + ": detached " + server->Device().Path());
    }
    servers.clear();
    if (stopSignal != 0) {
        printLine(std::string("stopped by ") + SignalName(stopSignal));
    }
    return 0;
}
