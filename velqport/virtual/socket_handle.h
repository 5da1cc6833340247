// Handles backed by a connection to one of a virtual device's sockets: each write is one
// message to the printer, each read takes one message from it, and neither blocks for
// longer than five seconds.
#pragma once

#include <chrono>

#include "platform/handle.h"
#include "velqport/backend.h"
#include "velqport/virtual/device_hold.h"

namespace velqport {

using Clock = std::chrono::steady_clock;

// The longest that one transfer, or one whole open, may take.
constexpr auto kTransferLimit = std::chrono::seconds(5);

// The socket file name of the channel in a device directory.
const char* SocketName(Channel channel);

// A handle connected to the channel's socket in the open device directory, keeping the hold
// on the device until it is closed; INVALID_HANDLE_VALUE when the connection is refused or
// not accepted by the deadline.
HANDLE ConnectChannel(int deviceDirectory, Channel channel, DeviceHold hold,
                      Clock::time_point deadline);

// Whether a printer listens on the device's control socket, asked without waiting: the
// sockets of a printer program that was killed stay behind and refuse every connection.
bool IsListening(int deviceDirectory);

}  // namespace velqport
