/*
 * Counts, opens and names USB printers through the process's shared libusb context. Each lookup
 * takes its own list of matching devices, so an index holds only for the list of that one call. An
 * open turns the index into a session, which other handles of the same device may already share,
 * and wraps it in a transport for MakeChannelHandle.
 */
#include "velqport/libusb/usb_backend.h"

#include <memory>
#include <new>
#include <string>

#include "velqport/channel_handle.h"
#include "velqport/device_absence.h"
#include "velqport/libusb/matching_devices.h"
#include "velqport/libusb/usb_context.h"
#include "velqport/libusb/usb_session.h"

namespace velqport {

namespace {

// Every handle of a device shares its session; the last one closed takes the session, and
// with it the claim, along.
class UsbTransport final : public Transport {
  public:
    explicit UsbTransport(std::shared_ptr<UsbSession> session) : session(std::move(session)) {}

    bool Send(const void* buffer, std::uint32_t count, std::uint32_t& transferred) override {
        return session->Write(buffer, count, transferred);
    }
    bool Receive(void* buffer, std::uint32_t count, std::uint32_t& transferred) override {
        return session->Read(buffer, count, transferred);
    }

  private:
    std::shared_ptr<UsbSession> session;
};

std::uint32_t CountDevices(const DeviceSelection& selection) {
    const UsbContext context = SharedUsbContext();
    if (!context) {
        return 0;
    }
    return static_cast<std::uint32_t>(MatchingDevices(context.get(), selection).Count());
}

HANDLE OpenChannel(const DeviceSelection& selection, std::uint32_t index, Channel channel,
                   Failure& failure) {
    const UsbContext context = SharedUsbContext();
    if (!context) {
        failure = Failed(VELQPORT_REASON_OTHER, "libusb cannot start on this machine");
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<UsbSession> session;
    {
        // The list may go at the end of this block: an opened libusb handle keeps its own
        // reference to the device.
        const MatchingDevices devices(context.get(), selection);
        // Checked against this call's list, whatever an earlier count said: with two printers
        // left, index 2 fails.
        if (index >= devices.Count()) {
            failure = NoDeviceAt(selection, index, "USB printer", "");
            return INVALID_HANDLE_VALUE;
        }
        // In this function the identifier only names the device in the failure texts.
        const std::string identifier = UsbIdentifier(PositionOf(devices.At(index)), {});
        session = UsbSession::Join(context, devices.At(index), identifier, failure);
    }
    if (!session) {
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<Transport> transport(new (std::nothrow) UsbTransport(std::move(session)));
    return MakeChannelHandle(channel, std::move(transport), failure);
}

std::string Identify(const DeviceSelection& selection, std::uint32_t index) {
    const UsbContext context = SharedUsbContext();
    if (!context) {
        return {};
    }
    const MatchingDevices devices(context.get(), selection);
    // An index past the end gives the same empty string as a context that could not start.
    return index < devices.Count() ? devices.IdentifierAt(index) : std::string();
}

// There is nothing to reset, as no device list outlives its call.
void BeginSeries() {}

}  // namespace

const Backend kUsbBackend = {CountDevices, OpenChannel, Identify, BeginSeries};

}  // namespace velqport
