// One opened USB printer, shared by every handle a process has on it: the first handle opens
// the device and claims interface 0, the last one closed releases the interface and closes
// the device. Transfers go to the interface's first bulk OUT and first bulk IN endpoints.
#pragma once

#include <libusb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "velqport/failure.h"
#include "velqport/libusb/usb_context.h"

namespace velqport {

struct BulkEndpoints {
    std::uint8_t out = 0;
    std::uint8_t in = 0;
    // The OUT endpoint's packet size: a frame of a multiple of it needs a zero-length end.
    std::uint16_t outPacketSize = 0;
};

class UsbSession {
  public:
    // The session of the device, which the context found: the one the process already has,
    // or a new one, which keeps the context while it lives. Null, with the reason in failure,
    // when the device cannot be opened or its interface claimed (another process has it, no
    // permission on its node, a kernel driver that stays, or it went away); identifier names
    // the device in that reason.
    static std::shared_ptr<UsbSession> Join(const UsbContext& context, libusb_device* device,
                                            const std::string& identifier, Failure& failure);

    ~UsbSession();
    UsbSession(const UsbSession&) = delete;
    UsbSession& operator=(const UsbSession&) = delete;

    // One frame (of more than 0 bytes) to the printer in one bulk transfer; true when it went.
    bool Write(const void* buffer, std::uint32_t count, std::uint32_t& transferred);
    // One bulk transfer from the printer into the buffer (of more than 0 bytes); true when it
    // came and fitted.
    bool Read(void* buffer, std::uint32_t count, std::uint32_t& transferred);

    using Key = std::pair<std::uint8_t, std::uint8_t>;

  private:
    UsbSession() = default;
    bool Open(libusb_device* device, const std::string& identifier, Failure& failure);
    // Records a transfer's result: a device that is gone fails every later transfer at once.
    bool Succeeded(int result, std::uint8_t endpoint);

    // Declared first, so that it ends after the device handle is closed.
    UsbContext context;
    libusb_device_handle* handle = nullptr;
    bool claimed = false;
    bool driverDetached = false;
    BulkEndpoints endpoints;
    std::atomic<bool> gone = false;
    Key key;
    // Whether the process's list of sessions names it (a session that failed to open is not).
    bool listed = false;
};

}  // namespace velqport
