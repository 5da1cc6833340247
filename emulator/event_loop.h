// Serves every attached device until SIGINT, SIGTERM or SIGHUP comes or the last device has
// left.
#pragma once

#include <memory>
#include <vector>

#include "emulator/device_server.h"
#include "platform/system/interruption.h"

namespace emulator {

// Returns when SIGINT, SIGTERM or SIGHUP came (its number) or every device has left (0). The
// signals are taken as data between two turns of the loop, so a stop never breaks off the
// handling of a frame. Devices that leave are detached at once; the rest stay attached for
// the caller to release.
int Serve(std::vector<std::unique_ptr<DeviceServer>>& servers, InterruptionSignals& signals,
          const DeviceServer::Report& report);

}  // namespace emulator
