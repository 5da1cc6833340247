#include "velqport/usb/usb_session.h"

#include <map>
#include <mutex>
#include <new>
#include <optional>

namespace velqport {

namespace {

constexpr int kInterface = 0;
// The longest that one transfer may take, in milliseconds.
constexpr unsigned kTransferLimitMs = 5000;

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
    const std::unique_ptr<libusb_config_descriptor, ConfigFree> config(raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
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
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<UsbSession> UsbSession::Join(UsbContext& context, libusb_device* device) {
    const Key key{libusb_get_bus_number(device), libusb_get_device_address(device)};
    const std::lock_guard<std::mutex> lock(sessionsLock);
    auto& sessions = Sessions();
    if (const auto found = sessions.find(key); found != sessions.end()) {
        if (auto session = found->second.lock()) {
            return session;
        }
    }
    std::shared_ptr<UsbSession> session(new (std::nothrow) UsbSession);
    if (!session) {
        return nullptr;
    }
    session->key = key;
    if (!session->Open(device)) {
        return nullptr;
    }
    session->context = std::move(context);
    sessions[key] = session;
    session->listed = true;
    return session;
}

bool UsbSession::Open(libusb_device* device) {
    const auto found = FindBulkEndpoints(device);
    if (!found || libusb_open(device, &handle) != LIBUSB_SUCCESS) {
        return false;
    }
    endpoints = *found;
    // Only a driver that is bound is detached: asking to detach where none is bound is an
    // error on some systems.
    if (libusb_kernel_driver_active(handle, kInterface) == 1) {
        if (libusb_detach_kernel_driver(handle, kInterface) != LIBUSB_SUCCESS) {
            return false;
        }
        driverDetached = true;
    }
    // A claimed interface refuses a second process: two updates never drive one printer.
    claimed = libusb_claim_interface(handle, kInterface) == LIBUSB_SUCCESS;
    return claimed;
}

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

bool UsbSession::Succeeded(int result, std::uint8_t endpoint) {
    if (result == LIBUSB_ERROR_NO_DEVICE) {
        gone = true;
    } else if (result == LIBUSB_ERROR_PIPE) {
        // A stalled endpoint stays halted until it is cleared: let the next transfer through.
        libusb_clear_halt(handle, endpoint);
    }
    return result == LIBUSB_SUCCESS;
}

bool UsbSession::Write(const void* buffer, std::uint32_t count, std::uint32_t* transferred) {
    *transferred = 0;
    if (gone) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // libusb takes a mutable buffer for either direction; it only reads an OUT buffer.
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(buffer));
    int moved = 0;
    if (!Succeeded(libusb_bulk_transfer(handle, endpoints.out, bytes, static_cast<int>(count),
                                        &moved, kTransferLimitMs),
                   endpoints.out)) {
        return false;
    }
    *transferred = static_cast<std::uint32_t>(moved);
    // A frame that fills its last packet is ended by a zero-length one.
    if (endpoints.outPacketSize != 0 && count % endpoints.outPacketSize == 0 &&
        *transferred == count) {
        int none = 0;
        return Succeeded(
            libusb_bulk_transfer(handle, endpoints.out, bytes, 0, &none, kTransferLimitMs),
            endpoints.out);
    }
    return true;
}

bool UsbSession::Read(void* buffer, std::uint32_t count, std::uint32_t* transferred) {
    *transferred = 0;
    if (gone || count == 0) {
        return false;
    }
    int moved = 0;
    // More than the buffer holds fails the transfer (an overflow), as it should.
    if (!Succeeded(libusb_bulk_transfer(handle, endpoints.in, static_cast<unsigned char*>(buffer),
                                        static_cast<int>(count), &moved, kTransferLimitMs),
                   endpoints.in)) {
        return false;
    }
    *transferred = static_cast<std::uint32_t>(moved);
    return true;
}

}  // namespace velqport
