#include "velqport/channel_handle.h"

#include <new>
#include <utility>

namespace velqport {

namespace {

struct ChannelHandle final : PlatformHandle {
    Channel channel = Channel::Control;
    std::unique_ptr<Transport> transport;
};

ChannelHandle& Self(PlatformHandle* handle) {
    return static_cast<ChannelHandle&>(*handle);
}

// The handle's operations are reached through the tool's file calls, across the library's
// C boundary like the entry points: nothing may leave them but a result.
int Write(PlatformHandle* handle, const void* buffer, std::uint32_t count,
          std::uint32_t* transferred) noexcept {
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    const ChannelHandle& self = Self(handle);
    // Writes on the control channel and reads on PIPE00 carry nothing.
    if (self.channel != Channel::ToPrinter || (buffer == nullptr && count != 0)) {
        return 0;
    }
    // An empty message would read as end of file or a zero-length packet at the printer:
    // nothing to carry.
    if (count == 0) {
        return 1;
    }
    try {
        return self.transport->Send(buffer, count, *transferred) ? 1 : 0;
    } catch (...) {
        *transferred = 0;
        return 0;
    }
}

int Read(PlatformHandle* handle, void* buffer, std::uint32_t count,
         std::uint32_t* transferred) noexcept {
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    const ChannelHandle& self = Self(handle);
    // No message fits a buffer of no bytes.
    if (self.channel != Channel::FromPrinter || buffer == nullptr || count == 0) {
        return 0;
    }
    try {
        return self.transport->Receive(buffer, count, *transferred) ? 1 : 0;
    } catch (...) {
        *transferred = 0;
        return 0;
    }
}

void Close(PlatformHandle* handle) noexcept {
    delete &Self(handle);
}

const PlatformHandleOps kChannelOps = {Write, Read, Close};

}  // namespace

HANDLE MakeChannelHandle(Channel channel, std::unique_ptr<Transport> transport, Failure& failure) {
    std::unique_ptr<ChannelHandle> handle(new (std::nothrow) ChannelHandle);
    if (!handle || !transport) {
        failure = Failed(VELQPORT_REASON_OTHER, "out of memory while opening a handle");
        return INVALID_HANDLE_VALUE;
    }
    handle->ops = &kChannelOps;
    handle->channel = channel;
    handle->transport = std::move(transport);
    // From here on the caller owns it; its close operation deletes it.
    return static_cast<PlatformHandle*>(handle.release());
}

}  // namespace velqport
