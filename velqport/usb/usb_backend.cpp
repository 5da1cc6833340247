/*
 * Serves USB printers as platform handles, with a new libusb context for each count or open. An
 * open picks the device by index, joins or creates its session, and stores that with the channel
 * in a handle tied to the operations here. Reads and writes check the channel and then go to the
 * session.
 */
#include "velqport/usb/usb_backend.h"

#include <memory>
#include <new>

#include "velqport/usb/matching_devices.h"
#include "velqport/usb/usb_context.h"
#include "velqport/usb/usb_session.h"

namespace velqport {

namespace {

struct UsbHandle final : PlatformHandle {
    std::shared_ptr<UsbSession> session;
    Channel channel = Channel::Control;
};

// The cast holds because kUsbOps is only ever set on a UsbHandle, in OpenChannel.
UsbHandle& Self(PlatformHandle* handle) {
    return static_cast<UsbHandle&>(*handle);
}

int WriteFrame(PlatformHandle* handle, const void* buffer, std::uint32_t count,
               std::uint32_t* transferred) {
    // Callers may pass null for the count; this takes its place, so the session can store through
    // the pointer unchecked.
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    UsbHandle& self = Self(handle);
    // One direction per handle: a Control handle fails both writes and reads, yet its share still
    // keeps the device claimed.
    if (self.channel != Channel::ToPrinter) {
        return 0;
    }
    return self.session->Write(buffer, count, transferred) ? 1 : 0;
}

int ReadFrame(PlatformHandle* handle, void* buffer, std::uint32_t count,
              std::uint32_t* transferred) {
    std::uint32_t unused = 0;
    if (transferred == nullptr) {
        transferred = &unused;
    }
    *transferred = 0;
    UsbHandle& self = Self(handle);
    if (self.channel != Channel::FromPrinter) {
        return 0;
    }
    return self.session->Read(buffer, count, transferred) ? 1 : 0;
}

// Deleting it as a UsbHandle is what runs the destructor of the session member.
void CloseHandle(PlatformHandle* handle) {
    // The last handle of a device takes the session, and with it the claim, along.
    delete &Self(handle);
}

const PlatformHandleOps kUsbOps = {WriteFrame, ReadFrame, CloseHandle};

std::uint32_t CountDevices(const DeviceSelection& selection) {
    const UsbContext context = OpenUsbContext();
    if (!context) {
        return 0;
    }
    return static_cast<std::uint32_t>(MatchingDevices(context.get(), selection).Count());
}

HANDLE OpenChannel(const DeviceSelection& selection, std::uint32_t index, Channel channel) {
    UsbContext context = OpenUsbContext();
    if (!context) {
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<UsbSession> session;
    {
        // The list goes before the context, should the context not pass to a new session.
        const MatchingDevices devices(context.get(), selection);
        if (index >= devices.Count()) {
            return INVALID_HANDLE_VALUE;
        }
        // Join moves the context into a session it creates. If it finds a living one, or fails,
        // the context stays here and ends on return.
        session = UsbSession::Join(context, devices.At(index));
    }
    if (!session) {
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<UsbHandle> handle(new (std::nothrow) UsbHandle);
    // Returning here drops the local share, which closes the device unless another handle has it.
    if (!handle) {
        return INVALID_HANDLE_VALUE;
    }
    handle->ops = &kUsbOps;
    // The share moves into the handle, so no extra one remains to delay the release at close.
    handle->session = std::move(session);
    handle->channel = channel;
    // From here on the caller owns it; its close operation deletes it.
    return static_cast<PlatformHandle*>(handle.release());
}

}  // namespace

const Backend kUsbBackend = {CountDevices, OpenChannel};

}  // namespace velqport
