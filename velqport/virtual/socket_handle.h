// The channels of a virtual device: connections to its sockets, where each write is one
// message to the printer, each read takes one message from it, and neither blocks for longer
// than the transfer limit.
#pragma once

#include <chrono>
#include <string>

#include "platform/system/handle.h"
#include "velqport/backend.h"
#include "velqport/failure.h"
#include "velqport/virtual/device_hold.h"

namespace velqport {

using Clock = std::chrono::steady_clock;

// The socket file name of the channel in a device directory.
const char* SocketName(Channel channel);

// How a reason names a device: its identifier and the path of its directory.
struct DeviceLabel {
    std::string identifier;
    std::string path;
};

// A handle connected to the channel's socket in the open device directory, keeping the hold
// on the device until it is closed; INVALID_HANDLE_VALUE, with the reason in failure, when
// the device is held by another process or the connection is refused or not accepted by the
// deadline.
HANDLE ConnectChannel(int deviceDirectory, const DeviceLabel& device, Channel channel,
                      DeviceHold hold, Clock::time_point deadline, Failure& failure);

// Whether a printer listens on the device's control socket, asked without waiting: the
// sockets of a printer program that was killed stay behind and refuse every connection. A
// socket the user may not connect to counts as listening: the device is attached, and its
// open says why it cannot be used.
bool IsListening(int deviceDirectory);

}  // namespace velqport
