// Serves every attached device until a stop signal comes or the last device has left.
#pragma once

#include <memory>
#include <vector>

#include "emulator/device_server.h"

namespace emulator {

// Blocks SIGINT, SIGTERM and SIGHUP for the process and takes them as events instead, so
// that a stop always finds the loop between two steps, never inside one.
class StopSignals {
  public:
    StopSignals();
    bool Valid() const { return descriptor.Valid(); }
    int Fd() const { return descriptor.Get(); }
    // The signal that came, after the descriptor became readable.
    int Take();

  private:
    UniqueFd descriptor;
};

// Returns when a stop signal came (its number) or every device has left (0). Devices that
// leave are detached at once; the rest stay attached for the caller to release.
int Serve(std::vector<std::unique_ptr<DeviceServer>>& servers, StopSignals& signals,
          const DeviceServer::Report& report);

}  // namespace emulator
