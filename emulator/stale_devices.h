// Device directories that an emulator killed without warning left behind: their sockets
// remain but nobody listens on them any more. Such a directory still looks like an attached
// printer, so a new emulator clears away those of its own naming before it attaches.
#pragma once

#include <string>
#include <vector>

#include "emulator/attached_device.h"

namespace emulator {

// Whether name is one an emulator gives its devices: "hlr7300-<process id>", with "-NN" for
// one of several, or one of the names this emulator is about to attach.
bool IsEmulatorDeviceName(const std::string& name, const std::vector<std::string>& ownNames);

// Whether the directory name under the root is a device of this user that nobody serves:
// it holds only the id file and the three sockets, and each socket refuses connections.
// Only the control socket of a live device is ever connected to, and it carries nothing.
bool IsStaleDevice(int root, const std::string& name);

// Removes every stale device directory of emulator naming under the root; the names removed.
std::vector<std::string> RemoveStaleDevices(const DeviceRoot& root,
                                            const std::vector<std::string>& ownNames);

}  // namespace emulator
