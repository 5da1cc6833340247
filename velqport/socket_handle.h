// Handles backed by a connection to one of a virtual device's sockets: each write is one
// message to the printer, each read takes one message from it, and neither blocks for
// longer than five seconds.
#pragma once

#include "platform/handle.h"

namespace velqport {

// What a channel carries: the control channel nothing, PIPE00 writes, PIPE01 reads.
enum class Channel { Control, ToPrinter, FromPrinter };

// The socket file name of the channel in a device directory.
const char* SocketName(Channel channel);

// A handle connected to the channel's socket in the open device directory, or
// INVALID_HANDLE_VALUE when the connection cannot be made.
HANDLE ConnectChannel(int deviceDirectory, Channel channel);

}  // namespace velqport
