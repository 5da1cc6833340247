// The entry points over the backends in use: the real USB printers, then the virtual devices
// under the device root. Nothing leaves them but their results: an exception or a failed
// allocation inside becomes an invalid handle, a 0 or the reason "other".
#include "velqport/velqport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/text/printer_identifier.h"
#include "velqport/backend_order.h"
#include "velqport/device_selection.h"
#include "velqport/failure.h"
#include "velqport/libusb/usb_backend.h"
#include "velqport/virtual/virtual_backend.h"

namespace {

using velqport::Channel;
using velqport::DeviceSelection;
using velqport::Failure;

std::mutex stateLock;
DeviceSelection selection;
// Why the last open failed; kept for the process.
Failure lastFailure;

DeviceSelection CurrentSelection() {
    const std::lock_guard<std::mutex> lock(stateLock);
    return selection;
}

void Remember(Failure failure) {
    const std::lock_guard<std::mutex> lock(stateLock);
    lastFailure = std::move(failure);
}

// A reason that needs no allocation, for when making one failed.
void RememberSomethingFailed() noexcept {
    try {
        const std::lock_guard<std::mutex> lock(stateLock);
        lastFailure.kind = VELQPORT_REASON_OTHER;
        lastFailure.text.clear();
    } catch (...) {
        // Not even the lock: the reason stays as it was.
    }
}

std::vector<const velqport::Backend*> BackendsInUse(const char* choice) {
    return velqport::BackendsInOrder(velqport::ChooseBackends(choice), velqport::kUsbBackend,
                                     velqport::kVirtualBackend);
}

Failure UnknownBackend(const char* value) {
    return velqport::Failed(VELQPORT_REASON_UNKNOWN_BACKEND,
                            "VELQPORT_BACKEND=\"" + std::string(value) +
                                "\" names no backend; it takes \"usb\", \"virtual\" or "
                                "nothing (both)");
}

HANDLE OpenChannel(Channel channel, std::uint32_t index) {
    // Read at every call, so that the choice follows the environment of the moment.
    const char* choice = std::getenv("VELQPORT_BACKEND");
    const DeviceSelection current = CurrentSelection();
    const auto place = velqport::LocateDevice(BackendsInUse(choice), current, index);
    if (!place) {
        Remember(UnknownBackend(choice));
        return INVALID_HANDLE_VALUE;
    }
    Failure failure;
    const HANDLE handle = place->backend->openChannel(current, place->index, channel, failure);
    if (handle == INVALID_HANDLE_VALUE) {
        if (failure.kind == VELQPORT_REASON_NONE) {
            failure.kind = VELQPORT_REASON_OTHER;
        }
        Remember(std::move(failure));
    }
    return handle;
}

// The result of body, or fallback when it throws (a failed allocation, a lock that cannot be
// taken).
template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

HANDLE GuardedOpen(Channel channel, std::uint32_t index) noexcept {
    try {
        return OpenChannel(channel, index);
    } catch (...) {
        RememberSomethingFailed();
        return INVALID_HANDLE_VALUE;
    }
}

// The texts' convention: as much as fits, zero-terminated, and the whole length as the result.
std::uint32_t CopyText(std::string_view text, char* buffer, std::uint32_t size) noexcept {
    if (buffer != nullptr && size > 0) {
        const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
        if (copied > 0) {
            std::memcpy(buffer, text.data(), copied);
        }
        buffer[copied] = '\0';
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
}

// Whether another process holds that device: the backend refuses to open its control channel
// for that reason. The reason is not remembered: this is no open that the caller asked for.
bool DeviceInUse(std::uint32_t index) {
    const DeviceSelection current = CurrentSelection();
    const auto place =
        velqport::LocateDevice(BackendsInUse(std::getenv("VELQPORT_BACKEND")), current, index);
    if (!place) {
        return false;
    }
    Failure failure;
    const HANDLE handle =
        place->backend->openChannel(current, place->index, Channel::Control, failure);
    if (handle != INVALID_HANDLE_VALUE) {
        auto* opened = static_cast<PlatformHandle*>(handle);
        opened->ops->close(opened);
        return false;
    }
    return failure.kind == VELQPORT_REASON_IN_USE;
}

std::string IdentifyDevice(std::uint32_t index) {
    const DeviceSelection current = CurrentSelection();
    const auto backends = BackendsInUse(std::getenv("VELQPORT_BACKEND"));
    for (const velqport::Backend* backend : backends) {
        const std::uint32_t count = backend->countDevices(current);
        if (index < count) {
            return backend->identify(current, index);
        }
        index -= count;
    }
    return {};
}

}  // namespace

extern "C" {

uint32_t SetVenderID(uint16_t vendorId) {
    return Guarded<uint32_t>(0, [vendorId] {
        const std::lock_guard<std::mutex> lock(stateLock);
        lastFailure.kind = VELQPORT_REASON_NONE;
        lastFailure.text.clear();
        // A series of opens begins: the devices are looked at afresh.
        velqport::kUsbBackend.beginSeries();
        velqport::kVirtualBackend.beginSeries();
        return selection.AcceptVendor(vendorId) ? 1u : 0u;
    });
}

uint32_t SetProductID(const uint16_t* productIds, uint32_t count) {
    return Guarded<uint32_t>(0, [productIds, count] {
        const std::lock_guard<std::mutex> lock(stateLock);
        selection.SetProducts(productIds, count);
        return 0u;
    });
}

HANDLE UsbOpenCont(uint32_t index, uint32_t) {
    return GuardedOpen(Channel::Control, index);
}

HANDLE UsbOpenBulk(const char* pipeName, uint32_t index) {
    if (pipeName != nullptr && std::strcmp(pipeName, "PIPE00") == 0) {
        return GuardedOpen(Channel::ToPrinter, index);
    }
    if (pipeName != nullptr && std::strcmp(pipeName, "PIPE01") == 0) {
        return GuardedOpen(Channel::FromPrinter, index);
    }
    try {
        Remember(velqport::Failed(VELQPORT_REASON_OTHER,
                                  "no pipe of that name: it takes \"PIPE00\" or \"PIPE01\""));
    } catch (...) {
        RememberSomethingFailed();
    }
    return INVALID_HANDLE_VALUE;
}

uint32_t UsbDeviceIoControl(HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t,
                            uint32_t* returned) {
    if (returned != nullptr) {
        *returned = 0;
    }
    return 0;
}

uint32_t VelqportLastReason(uint32_t* reason, char* text, uint32_t size) {
    if (reason != nullptr) {
        *reason = VELQPORT_REASON_OTHER;
    }
    return Guarded<uint32_t>(CopyText({}, text, size), [=] {
        const std::lock_guard<std::mutex> lock(stateLock);
        if (reason != nullptr) {
            *reason = static_cast<uint32_t>(lastFailure.kind);
        }
        return CopyText(lastFailure.text, text, size);
    });
}

uint32_t VelqportDeviceId(uint32_t index, char* text, uint32_t size) {
    return Guarded<uint32_t>(CopyText({}, text, size),
                             [=] { return CopyText(IdentifyDevice(index), text, size); });
}

uint32_t VelqportDeviceInUse(uint32_t index) {
    return Guarded<uint32_t>(0, [index] { return DeviceInUse(index) ? 1u : 0u; });
}

uint32_t VelqportSelectDevice(const char* identifier) {
    return Guarded<uint32_t>(0, [identifier] {
        std::optional<DeviceName> device;
        if (identifier != nullptr && identifier[0] != '\0') {
            device = ParseIdentifier(identifier);
            if (!device) {
                return 0u;
            }
        }
        // A well-formed identifier is taken whether or not its device is attached; none lifts
        // the choice.
        const std::lock_guard<std::mutex> lock(stateLock);
        selection.Choose(std::move(device));
        return 1u;
    });
}
}
