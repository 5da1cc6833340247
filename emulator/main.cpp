// The HLR7300 printer emulator: attaches virtual devices and plays the printer on them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/attached_device.h"
#include "emulator/device_server.h"
#include "emulator/event_loop.h"
#include "emulator/options.h"
#include "velqport/virtual/device_root.h"

namespace {

void PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "hlr7300-emulator: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const emulator::CommandLine commandLine = emulator::ParseCommandLine(arguments);
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "hlr7300-emulator: %s\nTry 'hlr7300-emulator --help'.\n",
                     commandLine.error.c_str());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(emulator::UsageText().c_str(), stdout);
        return 0;
    }
    const emulator::EmulatorOptions& options = commandLine.options;

    // One line per frame, seen as it happens even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    emulator::StopSignals signals;
    if (!signals.Valid()) {
        return Fail("cannot watch for stop signals");
    }

    std::string error;
    const std::string rootPath = velqport::ChooseDeviceRoot(
        std::getenv("VELQPORT_DEVICE_DIR"), std::getenv("XDG_RUNTIME_DIR"), velqport::DeviceUser());
    const auto root = emulator::DeviceRoot::Open(rootPath, error);
    if (!root) {
        return Fail(error);
    }
    std::vector<std::unique_ptr<emulator::DeviceServer>> servers;
    for (const std::string& name : emulator::DeviceNames(options, static_cast<long>(getpid()))) {
        auto device =
            emulator::AttachedDevice::Attach(*root, name, options.vendor, options.product, error);
        if (!device) {
            return Fail(error);
        }
        char id[16];
        std::snprintf(id, sizeof(id), "%04x:%04x", options.vendor, options.product);
        PrintLine(name + ": attached " + device->Path() + " (id " + id + ")");
        servers.push_back(std::make_unique<emulator::DeviceServer>(
            std::move(device), emulator::Printer(options.setup, options.faults),
            [name](std::string_view line) { PrintLine(name + ": " + std::string(line)); }));
    }

    const int stopSignal = emulator::Serve(servers, signals, PrintLine);
    for (const auto& server : servers) {
        PrintLine(server->Device().Name() + ": detached " + server->Device().Path());
    }
    servers.clear();
    if (stopSignal != 0) {
        PrintLine(std::string("stopped by ") + strsignal(stopSignal));
    }
    return 0;
}
