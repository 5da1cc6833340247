// The handles of both backends: one kind of handle object, which checks every call the same
// way (direction, counts, buffers) and hands the bytes to the backend's transport.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/system/handle.h"
#include "velqport/backend.h"
#include "velqport/failure.h"

namespace velqport {

// What carries one open channel's bytes; it holds whatever the channel needs (a connection,
// a claim on a device) until it is destroyed.
class Transport {
  public:
    virtual ~Transport() = default;
    // One message to the printer, of count bytes (more than 0); true when it went, with the
    // bytes that moved in transferred.
    virtual bool Send(const void* buffer, std::uint32_t count, std::uint32_t& transferred) = 0;
    // One message from the printer into the buffer (of count bytes, more than 0); true when
    // it came and fitted.
    virtual bool Receive(void* buffer, std::uint32_t count, std::uint32_t& transferred) = 0;
};

// A handle on the channel whose bytes the transport carries, owned by the caller from here
// on (its close releases the transport); INVALID_HANDLE_VALUE, with the reason in failure,
// when it cannot be made.
HANDLE MakeChannelHandle(Channel channel, std::unique_ptr<Transport> transport, Failure& failure);

}  // namespace velqport
