// Message-at-a-time I/O on one SOCK_SEQPACKET connection, never blocking.
#pragma once

#include "emulator/frames.h"

namespace emulator {

enum class Received { Message, Nothing, Closed };

// Takes the next message whole, however long, into message.
Received ReceiveMessage(int connection, Bytes& message);

enum class Sent { Done, Later, Failed };

// Sends the message as one message: done, or later when the host is not taking any more for
// now, or failed when the connection is gone.
Sent SendMessage(int connection, const Bytes& message);

// A new connection from the listener, if one is waiting.
int AcceptConnection(int listener);

}  // namespace emulator
