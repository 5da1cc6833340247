/*
 * Opens a printer for the whole process and moves frames over its bulk endpoints. Join looks the
 * device up in a map under a lock and either shares the living session or opens a new one: find
 * the endpoints, detach a bound kernel driver, claim the interface. The map holds weak pointers,
 * so it never keeps a session alive; when the last owner lets go, the destructor undoes those
 * steps and clears the entry. Transfers do not take that lock, and one that finds the device
 * missing sets a flag that fails the later ones.
 */
#include "velqport/libusb/usb_session.h"

#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "velqport/libusb/matching_devices.h"
#include "velqport/transfer_limit.h"

namespace velqport {

namespace {

constexpr int kInterface = 0;
// The shared limit of five seconds becomes 5000, in the unsigned milliseconds that libusb takes.
// In libusb 0 would mean no limit at all.
constexpr auto kTransferLimitMs = static_cast<unsigned>(kTransferLimit.count());

// Guards the map. Join holds it through the whole open, so two threads asking for the same device
// cannot both try to claim it; the second finds the first one's session.
std::mutex sessionsLock;
std::map<UsbSession::Key, std::weak_ptr<UsbSession>>& Sessions() {
    static std::map<UsbSession::Key, std::weak_ptr<UsbSession>> sessions;
    return sessions;
}

struct ConfigFree {
    void operator()(libusb_config_descriptor* config) const {
        libusb_free_config_descriptor(config);
    }
};

bool IsBulk(const libusb_endpoint_descriptor& endpoint) {
    return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

bool IsIn(const libusb_endpoint_descriptor& endpoint) {
    return (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

// The first bulk OUT and first bulk IN endpoint of interface 0's first setting, as the
// device describes them.
std::optional<BulkEndpoints> FindBulkEndpoints(libusb_device* device) {
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(device, &raw) != LIBUSB_SUCCESS) {
        return std::nullopt;
    }
    // Owns the descriptor from here on, so that every return below frees it.
    const std::unique_ptr<libusb_config_descriptor, ConfigFree> config(raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        // The interface is found by its own number, not by its place in the array, and an entry
        // without settings is passed over before its first setting is read.
        if (interface.num_altsetting < 1 ||
            interface.altsetting[0].bInterfaceNumber != kInterface) {
            continue;
        }
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        std::optional<std::uint8_t> out;
        std::optional<std::uint8_t> in;
        std::uint16_t outPacketSize = 0;
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            if (!IsBulk(endpoint)) {
                continue;
            }
            // The first of each direction wins. With bulk endpoints 0x81, 0x02 and 0x83 in that
            // order, in becomes 0x81 and out 0x02; 0x83 is an IN endpoint too and matches neither
            // branch.
            if (IsIn(endpoint) && !in) {
                in = endpoint.bEndpointAddress;
            } else if (!IsIn(endpoint) && !out) {
                out = endpoint.bEndpointAddress;
                outPacketSize = endpoint.wMaxPacketSize;
            }
        }
        if (out && in) {
            return BulkEndpoints{*out, *in, outPacketSize};
        }
        // Interface 0 was found but lacks a direction, so the search ends here instead of trying
        // other interfaces.
        return std::nullopt;
    }
    return std::nullopt;
}

// The reason a libusb call on the device failed with result.
Failure UsbFailure(int result, libusb_device* device, const std::string& identifier,
                   const char* what) {
    switch (result) {
        case LIBUSB_ERROR_ACCESS:
            return Failed(VELQPORT_REASON_ACCESS_DENIED,
                          "permission denied on " + NodeOf(device) + " (" + identifier + ")");
        case LIBUSB_ERROR_BUSY:
            return Failed(VELQPORT_REASON_IN_USE,
                          identifier + " is held by another program (its interface is claimed)");
        case LIBUSB_ERROR_NO_DEVICE:
            return Failed(VELQPORT_REASON_UNPLUGGED, identifier + " went away while being opened");
        default:
            return Failed(VELQPORT_REASON_OTHER, std::string("cannot ") + what + " " + identifier +
                                                     ": " + libusb_error_name(result));
    }
}

}  // namespace

std::shared_ptr<UsbSession> UsbSession::Join(const UsbContext& context, libusb_device* device,
                                             const std::string& identifier, Failure& failure) {
    // Bus and address name a device only while it stays attached; a printer plugged in again
    // usually gets another address and so a session of its own.
    const Key key{libusb_get_bus_number(device), libusb_get_device_address(device)};
    const std::lock_guard<std::mutex> lock(sessionsLock);
    auto& sessions = Sessions();
    if (const auto found = sessions.find(key); found != sessions.end()) {
        // An entry can outlast its session for a moment, until the destructor removes it. The lock
        // then gives null, and the new session below takes over the entry.
        if (auto session = found->second.lock()) {
            return session;
        }
    }
    std::shared_ptr<UsbSession> session(new (std::nothrow) UsbSession);
    if (!session) {
        failure = Failed(VELQPORT_REASON_OTHER, "out of memory while opening " + identifier);
        return nullptr;
    }
    session->key = key;
    session->context = context;
    // On failure the new session is destroyed here, and its destructor undoes as much as Open had
    // done. This thread still holds sessionsLock then, which is why listed must still be false:
    // the destructor would otherwise lock the same mutex again.
    if (!session->Open(device, identifier, failure)) {
        return nullptr;
    }
    sessions[key] = session;
    // Set only once the map holds the entry, as it tells the destructor to take the lock and look
    // for it.
    session->listed = true;
    return session;
}

bool UsbSession::Open(libusb_device* device, const std::string& identifier, Failure& failure) {
    // Reading the descriptors needs no open handle, so a device without the endpoints is turned
    // down before anything has to be undone.
    const auto found = FindBulkEndpoints(device);
    if (!found) {
        failure = Failed(VELQPORT_REASON_OTHER,
                         identifier + " has no bulk endpoints in and out on interface 0");
        return false;
    }
    if (const int opened = libusb_open(device, &handle); opened != LIBUSB_SUCCESS) {
        // A null handle tells the destructor that there is nothing to close.
        handle = nullptr;
        failure = UsbFailure(opened, device, identifier, "open");
        return false;
    }
    endpoints = *found;
    // Only a driver that is bound is detached: asking to detach where none is bound is an
    // error on some systems.
    if (libusb_kernel_driver_active(handle, kInterface) == 1) {
        if (const int detached = libusb_detach_kernel_driver(handle, kInterface);
            detached != LIBUSB_SUCCESS) {
            failure =
                detached == LIBUSB_ERROR_NO_DEVICE
                    ? UsbFailure(detached, device, identifier, "detach")
                    : Failed(VELQPORT_REASON_KERNEL_DRIVER,
                             "a kernel driver holds " + identifier +
                                 " and could not be detached: " + libusb_error_name(detached));
            return false;
        }
        // Noted before the claim is tried, so that a failed claim still gives the interface back
        // to its driver.
        driverDetached = true;
    }
    // A claimed interface refuses a second process: two updates never drive one printer.
    if (const int claim = libusb_claim_interface(handle, kInterface); claim != LIBUSB_SUCCESS) {
        failure = UsbFailure(claim, device, identifier, "claim the interface of");
        return false;
    }
    claimed = true;
    return true;
}

// The order matters: the kernel driver cannot be attached while the interface is claimed, and both
// calls need the open handle. The context member goes after this body, so libusb is still running
// here.
UsbSession::~UsbSession() {
    if (handle != nullptr) {
        if (claimed) {
            libusb_release_interface(handle, kInterface);
        }
        if (driverDetached) {
            libusb_attach_kernel_driver(handle, kInterface);
        }
        libusb_close(handle);
    }
    if (!listed) {
        return;
    }
    const std::lock_guard<std::mutex> lock(sessionsLock);
    auto& sessions = Sessions();
    // A new session of the same device may have taken the place already.
    if (const auto found = sessions.find(key); found != sessions.end() && found->second.expired()) {
        sessions.erase(found);
    }
}

// Only two errors leave a trace: a missing device sets gone for good, and a stall is cleared
// without repeating the transfer. Others, a timeout among them, fail just this one.
bool UsbSession::Succeeded(int result, std::uint8_t endpoint) {
    if (result == LIBUSB_ERROR_NO_DEVICE) {
        gone = true;
    } else if (result == LIBUSB_ERROR_PIPE) {
        // A stalled endpoint stays halted until it is cleared: let the next transfer through.
        libusb_clear_halt(handle, endpoint);
    }
    return result == LIBUSB_SUCCESS;
}

bool UsbSession::Write(const void* buffer, std::uint32_t count, std::uint32_t& transferred) {
    if (gone) {
        return false;
    }
    // libusb takes a mutable buffer for either direction; it only reads an OUT buffer.
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(buffer));
    int moved = 0;
    if (!Succeeded(libusb_bulk_transfer(handle, endpoints.out, bytes, static_cast<int>(count),
                                        &moved, kTransferLimitMs),
                   endpoints.out)) {
        return false;
    }
    // Stored only after success, so a failed transfer leaves the caller's value as it was.
    transferred = static_cast<std::uint32_t>(moved);
    // A frame that fills its last packet is ended by a zero-length one.
    if (endpoints.outPacketSize != 0 && count % endpoints.outPacketSize == 0 &&
        transferred == count) {
        // With packets of 512 bytes, a frame of 1024 gets here; one of 1000 does not, as its last
        // packet of 488 bytes is short and ends the transfer by itself. If the empty packet fails,
        // the result is false although transferred already equals count.
        int none = 0;
        return Succeeded(
            libusb_bulk_transfer(handle, endpoints.out, bytes, 0, &none, kTransferLimitMs),
            endpoints.out);
    }
    return true;
}

bool UsbSession::Read(void* buffer, std::uint32_t count, std::uint32_t& transferred) {
    if (gone) {
        return false;
    }
    int moved = 0;
    // More than the buffer holds fails the transfer (an overflow), as it should.
    if (!Succeeded(libusb_bulk_transfer(handle, endpoints.in, static_cast<unsigned char*>(buffer),
                                        static_cast<int>(count), &moved, kTransferLimitMs),
                   endpoints.in)) {
        return false;
    }
    // A short packet ends the transfer early and still counts as success, so this may be less than
    // count.
    transferred = static_cast<std::uint32_t>(moved);
    return true;
}

}  // namespace velqport
