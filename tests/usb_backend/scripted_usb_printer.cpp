/*
 * Plays the kernel's side of usbfs for emulated printers, so that a real libusb client can find,
 * claim and talk to them. A device is first described to umockdev as text, with its raw
 * descriptors, and then gets a handler that answers the ioctls on its node. An OUT URB finishes at
 * once and may produce replies; an IN URB waits in a queue until a reply can be paired with it;
 * finished URBs wait in another queue until their own client reaps them. One mutex guards the
 * script, the queues and the counters: the entry points take it, and the helpers below Handle
 * expect it to be held.
 */
#include "tests/usb_backend/scripted_usb_printer.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Low byte first, the byte order of USB descriptors: 0x0200 is appended as 00 02.
void PutWord(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

// A device description in umockdev's text format: what sysfs and udev say of the device.
std::string DeviceText(const UsbPrinterDescription& description, const std::string& node) {
    // A doubled backslash in the format puts a literal backslash and n into the text, which is how
    // an "A:" line spells the newline inside an attribute's value; the single one ends the record.
    char numbers[256];
    std::snprintf(numbers, sizeof(numbers),
                  "E: BUSNUM=%03u\nE: DEVNUM=%03u\nE: PRODUCT=%x/%x/100\n"
                  "A: busnum=%u\\n\nA: devnum=%u\\n\nA: idVendor=%04x\\n\nA: idProduct=%04x\\n\n",
                  description.bus, description.address, description.vendor, description.product,
                  description.bus, description.address, description.vendor, description.product);
    const std::string name =
        std::to_string(description.bus) + "-" + std::to_string(description.port);
    // substr(5) cuts "/dev/" off, so /dev/bus/usb/001/002 becomes bus/usb/001/002; the node must
    // therefore start with that prefix. The "H:" line carries binary content as plain hex digits.
    return "P: /devices/pci0000:00/0000:00:14.0/usb" + std::to_string(description.bus) + "/" +
           name + "\nN: " + node.substr(5) + "\nE: DEVNAME=" + node +
           "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n" + numbers +
           "A: bConfigurationValue=1\\n\nA: speed=480\\n\nH: descriptors=" +
           Hex(DescriptorsOf(description)) + "\n";
}

// Without a packet size limit libusb can pass a bulk transfer of any length as one URB, which is
// why Submit may take one OUT URB for one whole frame. Reaping after a disconnect is what Handle
// allows once the printer is unplugged.
constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                        USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// The reference is good only while the data object lives, so a URB that is queued beyond its
// request needs a reference of its own.
usbdevfs_urb& UrbOf(_UMockdevIoctlData* data) {
    return *reinterpret_cast<usbdevfs_urb*>(data->data);
}

}  // namespace

// Lays out the 18-byte device descriptor, then one configuration with one interface and its
// endpoints. The length and count fields must agree with the bytes that follow, because a parser
// walks from one descriptor to the next by them.
Bytes DescriptorsOf(const UsbPrinterDescription& description) {
    Bytes bytes = {18, 1};
    PutWord(bytes, 0x0200);
    bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 64});
    PutWord(bytes, description.vendor);
    PutWord(bytes, description.product);
    PutWord(bytes, 0x0100);
    // No manufacturer or product string; the serial number, when there is one, is string 3.
    bytes.insert(bytes.end(),
                 {0, 0, static_cast<std::uint8_t>(description.serial.empty() ? 0 : 3), 1});
    const auto endpoints = static_cast<std::uint8_t>(description.endpoints.size());
    bytes.insert(bytes.end(), {9, 2});
    // The total covers the configuration, the interface and 7 bytes for each endpoint: with two
    // endpoints 9 + 9 + 14 = 32.
    PutWord(bytes, static_cast<std::uint16_t>(9 + 9 + 7 * endpoints));
    bytes.insert(bytes.end(), {1, 1, 0, 0xC0, 50});
    // Interface 0 with the vendor-specific class 0xFF, so nothing but the vendor and product tells
    // that this is a printer.
    bytes.insert(bytes.end(), {9, 4, 0, 0, endpoints, 0xFF, 0, 0, 0});
    for (const EndpointDescription& endpoint : description.endpoints) {
        bytes.insert(bytes.end(), {7, 5, endpoint.address, endpoint.type});
        PutWord(bytes, endpoint.packetSize);
        // Only an interrupt endpoint is given a polling interval here; bulk endpoints get 0.
        bytes.push_back(endpoint.type == 3 ? 1 : 0);
    }
    return bytes;
}

// ---- the printer ----

ScriptedUsbPrinter::ScriptedUsbPrinter(std::string node, const UsbPrinterDescription& description)
    : node(std::move(node)),
      serial(description.serial),
      kernelDriverStays(description.kernelDriverStays) {
    handler = umockdev_ioctl_base_new();
    // The signals keep a bare pointer to this object, so it must stay at one address until the
    // destructor disconnects them.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(handler, "client-connected", G_CALLBACK(OnClientConnected), this);
    g_signal_connect(handler, "client-vanished", G_CALLBACK(OnClientGone), this);
}

ScriptedUsbPrinter::~ScriptedUsbPrinter() {
    // Disconnected first, so that no later signal reaches an object that is being torn down. After
    // that the references Submit took on URBs nobody reaped are dropped.
    g_signal_handlers_disconnect_by_data(handler, this);
    for (const Urb& urb : pendingReads) {
        g_object_unref(urb.urb);
    }
    for (const Urb& urb : finished) {
        g_object_unref(urb.urb);
    }
    g_object_unref(handler);
}

// The function runs inside Submit with the lock held, so it must not call this printer's own
// methods: the mutex is not recursive. Replies already queued by an earlier function stay queued.
void ScriptedUsbPrinter::Answer(std::function<std::vector<Bytes>(const Bytes&)> function) {
    const std::lock_guard<std::mutex> guard(lock);
    replyFunction = std::move(function);
}

// Used up by the next IN transfer that is submitted; a read already waiting is not touched.
void ScriptedUsbPrinter::StallNextRead() {
    const std::lock_guard<std::mutex> guard(lock);
    stallNextRead = true;
}

void ScriptedUsbPrinter::UnplugOnNextRead() {
    const std::lock_guard<std::mutex> guard(lock);
    unplugOnNextRead = true;
}

void ScriptedUsbPrinter::Unplug() {
    const std::lock_guard<std::mutex> guard(lock);
    unplugged = true;
}

std::vector<Bytes> ScriptedUsbPrinter::Frames() const {
    const std::lock_guard<std::mutex> guard(lock);
    return frames;
}

// Entry i belongs to entry i of Frames(), since Submit appends to both under one lock.
std::vector<std::uint8_t> ScriptedUsbPrinter::FrameEndpoints() const {
    const std::lock_guard<std::mutex> guard(lock);
    return frameEndpoints;
}

int ScriptedUsbPrinter::ZeroLengthPackets() const {
    const std::lock_guard<std::mutex> guard(lock);
    return zeroLengthPackets;
}

bool ScriptedUsbPrinter::Claimed() const {
    const std::lock_guard<std::mutex> guard(lock);
    return claimant != nullptr;
}

int ScriptedUsbPrinter::HaltsCleared() const {
    const std::lock_guard<std::mutex> guard(lock);
    return haltsCleared;
}

// Handle returns true on every path, so umockdev is told that each request was dealt with here,
// even one that failed.
int ScriptedUsbPrinter::OnIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self) {
    return static_cast<ScriptedUsbPrinter*>(self)->Handle(client) ? TRUE : FALSE;
}

int ScriptedUsbPrinter::Opens() const {
    const std::lock_guard<std::mutex> guard(lock);
    return opens;
}

void ScriptedUsbPrinter::OnClientConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient*, void* self) {
    auto& printer = *static_cast<ScriptedUsbPrinter*>(self);
    const std::lock_guard<std::mutex> guard(printer.lock);
    ++printer.opens;
}

void ScriptedUsbPrinter::OnClientGone(_UMockdevIoctlBase*, _UMockdevIoctlClient* client,
                                      void* self) {
    auto& printer = *static_cast<ScriptedUsbPrinter*>(self);
    const std::lock_guard<std::mutex> guard(printer.lock);
    // Closing the device node lets go of the interface, as the kernel does.
    if (printer.claimant == client) {
        printer.claimant = nullptr;
    }
    for (auto* list : {&printer.pendingReads, &printer.finished}) {
        // Reap, Discard and the claim match clients by pointer, so nothing of a closed client may
        // remain. The predicate also drops the reference, which works because it runs exactly once
        // for each element.
        std::erase_if(*list, [client](const Urb& urb) {
            if (urb.client != client) {
                return false;
            }
            g_object_unref(urb.urb);
            return true;
        });
    }
}

// Holds the lock for the whole request and completes the client exactly once on each path, in the
// helpers where there is one.
bool ScriptedUsbPrinter::Handle(_UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    const std::lock_guard<std::mutex> guard(lock);
    const bool reaping = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // After the unplug a client may still collect its finished URBs, and so learns how each ended;
    // once it has none left, reaping gives ENODEV like everything else.
    if (unplugged &&
        !(reaping && std::any_of(finished.begin(), finished.end(),
                                 [client](const Urb& u) { return u.client == client; }))) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, 4, nullptr);
            std::memcpy(data->data, &kCapabilities, sizeof(kCapabilities));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GETDRIVER: {
            if (!kernelDriverStays) {
                // No kernel driver is bound to the printer's interface.
                umockdev_ioctl_client_complete(client, -1, ENODATA);
                return true;
            }
            UMockdevIoctlData* data =
                umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_getdriver), nullptr);
            auto& driver = *reinterpret_cast<usbdevfs_getdriver*>(data->data);
            std::snprintf(driver.driver, sizeof(driver.driver), "usblp");
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_IOCTL:
            // The only one libusb sends is the detach of the kernel driver, which is refused.
            umockdev_ioctl_client_complete(client, -1, kernelDriverStays ? EPERM : ENODATA);
            return true;
        case USBDEVFS_CLAIMINTERFACE:
            // A repeated claim by the holder succeeds; only a different client is told that the
            // interface is busy.
            if (claimant != nullptr && claimant != client) {
                umockdev_ioctl_client_complete(client, -1, EBUSY);
            } else {
                claimant = client;
                umockdev_ioctl_client_complete(client, 0, 0);
            }
            return true;
        case USBDEVFS_RELEASEINTERFACE:
            // Releasing without holding the claim succeeds too, but leaves another client's claim
            // in place.
            if (claimant == client) {
                claimant = nullptr;
            }
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_CLEAR_HALT: {
            UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, 4, nullptr);
            unsigned endpoint = 0;
            std::memcpy(&endpoint, data->data, sizeof(endpoint));
            // The key is the full address with its direction bit, such as 0x81, the same key
            // Submit looks up. The counter also rises when the endpoint was not halted.
            halted[static_cast<std::uint8_t>(endpoint)] = false;
            ++haltsCleared;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SUBMITURB:
            Submit(client, umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr));
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client);
            return true;
        case USBDEVFS_DISCARDURB:
            Discard(client);
            return true;
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
    }
}

// A transfer that fails is still a submit that succeeds: the error goes into the URB's status and
// shows when it is reaped. Only an argument that cannot be resolved fails the ioctl itself.
void ScriptedUsbPrinter::Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* data) {
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    usbdevfs_urb& request = UrbOf(data);
    // The extra reference keeps the URB alive after this request ends. It travels with the record
    // through the queues and is dropped in Reap, in OnClientGone or in the destructor.
    Urb urb{client, UMOCKDEV_IOCTL_DATA(g_object_ref(data)), nullptr};
    if (request.buffer_length > 0) {
        urb.buffer =
            umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                        static_cast<gsize>(request.buffer_length), nullptr);
    }
    // Bit 7 of the address gives the direction: 0x81 is IN, 0x01 is OUT.
    const bool in = (request.endpoint & 0x80) != 0;
    if (request.type == USBDEVFS_URB_TYPE_CONTROL) {
        AnswerControl(urb);
    } else if (!in) {
        if (halted[request.endpoint]) {
            Finish(urb, -EPIPE, 0);
        } else if (request.buffer_length == 0 || urb.buffer == nullptr) {
            // Counted apart and not recorded as a frame, so it earns no reply.
            ++zeroLengthPackets;
            Finish(urb, 0, 0);
        } else {
            const Bytes frame(urb.buffer->data, urb.buffer->data + request.buffer_length);
            frames.push_back(frame);
            frameEndpoints.push_back(request.endpoint);
            // Finished before any reply is made, so the client reaps its write ahead of the read
            // that answers it.
            Finish(urb, 0, request.buffer_length);
            if (replyFunction) {
                for (Bytes& reply : replyFunction(frame)) {
                    replies.push_back(std::move(reply));
                }
            }
        }
    } else if (unplugOnNextRead) {
        // The transfer was under way when the printer went.
        unplugged = true;
        Finish(urb, -ESHUTDOWN, 0);
        // Reads that were already waiting end with the same status. Finish copies each record with
        // its reference, so the list can simply be cleared afterwards.
        for (const Urb& pending : pendingReads) {
            Finish(pending, -ESHUTDOWN, 0);
        }
        pendingReads.clear();
    } else if (stallNextRead || halted[request.endpoint]) {
        // The request to stall is spent, but the halt lasts until USBDEVFS_CLEAR_HALT. Queued
        // replies are kept for the read that follows.
        stallNextRead = false;
        halted[request.endpoint] = true;
        Finish(urb, -EPIPE, 0);
    } else {
        pendingReads.push_back(urb);
    }
    // Needed for both directions: a frame may have made a reply for a waiting read, and a new read
    // may find a reply waiting.
    ServeReads();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Pairs the oldest read with the oldest reply, whichever IN endpoint the read names, until one of
// the queues is empty.
void ScriptedUsbPrinter::ServeReads() {
    while (!pendingReads.empty() && !replies.empty()) {
        const Urb urb = pendingReads.front();
        pendingReads.erase(pendingReads.begin());
        const Bytes reply = std::move(replies.front());
        replies.erase(replies.begin());
        const int room = UrbOf(urb.urb).buffer_length;
        // A 124-byte reply to a 19-byte read moves 19 bytes and ends in -EOVERFLOW; a 19-byte
        // reply to a 124-byte read succeeds with an actual length of 19.
        const int length = std::min(room, static_cast<int>(reply.size()));
        if (urb.buffer != nullptr && length > 0) {
            std::memcpy(urb.buffer->data, reply.data(), static_cast<std::size_t>(length));
        }
        // More than the transfer asked for overflows it, and the rest is lost.
        Finish(urb, static_cast<int>(reply.size()) > room ? -EOVERFLOW : 0, length);
    }
}

void ScriptedUsbPrinter::AnswerControl(const Urb& urb) {
    constexpr std::size_t kSetupSize = 8;
    const usbdevfs_urb& request = UrbOf(urb.urb);
    // A control URB's buffer starts with the 8-byte setup packet, and the data follow it; without
    // a whole setup packet there is nothing to decode.
    if (urb.buffer == nullptr || request.buffer_length < static_cast<int>(kSetupSize)) {
        Finish(urb, -EPIPE, 0);
        return;
    }
    std::uint8_t* setup = urb.buffer->data;
    const std::uint8_t type = setup[0];
    const std::uint8_t code = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
    const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | (setup[7] << 8));
    // GET_DESCRIPTOR of a string: 0 the languages (US English alone), 3 the serial number.
    Bytes descriptor;
    if (type == 0x80 && code == 6 && (value >> 8) == 3) {
        const std::uint8_t index = value & 0xFF;
        if (index == 0) {
            descriptor = {4, 3, 0x09, 0x04};
        } else if (index == 3 && !serial.empty()) {
            // The first byte is the length in bytes, header included: six characters give 2 + 12 =
            // 14. Each character is followed by a zero byte, which makes UTF-16 of plain ASCII; up
            // to 126 characters fit the length byte.
            descriptor = {static_cast<std::uint8_t>(2 + 2 * serial.size()), 3};
            for (const char c : serial) {
                descriptor.insert(descriptor.end(), {static_cast<std::uint8_t>(c), 0});
            }
        }
    }
    if (descriptor.empty()) {
        Finish(urb, -EPIPE, 0);
        return;
    }
    // Bounded by what the setup packet asks for and by the space behind it. The subtraction cannot
    // wrap, because the length was checked above.
    const std::size_t room =
        std::min<std::size_t>(length, static_cast<std::size_t>(request.buffer_length) - kSetupSize);
    const std::size_t moved = std::min(room, descriptor.size());
    std::memcpy(setup + kSetupSize, descriptor.data(), moved);
    // The actual length counts the data alone, without the setup packet.
    Finish(urb, 0, static_cast<int>(moved));
}

// Passes the record and its reference on to the finished queue. A caller that took it from
// pendingReads must remove it there, or the reference would be dropped twice.
void ScriptedUsbPrinter::Finish(Urb urb, int status, int actualLength) {
    usbdevfs_urb& done = UrbOf(urb.urb);
    done.status = status;
    done.actual_length = actualLength;
    finished.push_back(urb);
}

void ScriptedUsbPrinter::Reap(_UMockdevIoctlClient* client) {
    const auto found = std::find_if(finished.begin(), finished.end(),
                                    [client](const Urb& urb) { return urb.client == client; });
    if (found == finished.end()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    const Urb urb = *found;
    // From here the reference belongs to this function, and both ways out have to drop it.
    finished.erase(found);
    // The argument points to the caller's pointer, which is set to the URB it submitted.
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                          sizeof(void*), nullptr);
    if (slot == nullptr) {
        g_object_unref(urb.urb);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(urb.urb);
}

void ScriptedUsbPrinter::Discard(_UMockdevIoctlClient* client) {
    // The argument is the address of the URB itself.
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    unsigned long address = 0;
    std::memcpy(&address, argument->data, sizeof(address));
    // Addresses are matched together with the client, as two processes may use the same address
    // for different URBs. A URB that has already finished is not found, gives EINVAL and is reaped
    // as it ended.
    const auto found = std::find_if(pendingReads.begin(), pendingReads.end(), [&](const Urb& urb) {
        return urb.client == client && urb.urb->client_addr == address;
    });
    if (found == pendingReads.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    const Urb urb = *found;
    pendingReads.erase(found);
    // -ENOENT marks a cancelled URB; the client still has to reap it.
    Finish(urb, -ENOENT, 0);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// ---- the testbed ----

UsbTestbed::UsbTestbed() : testbed(umockdev_testbed_new()) {}

UsbTestbed::~UsbTestbed() {
    // The printers' handlers go while the testbed still exists; left to the member destructors,
    // they would go after it.
    printers.clear();
    g_object_unref(testbed);
}

bool UsbTestbed::Ready() const {
    return umockdev_in_mock_environment();
}

ScriptedUsbPrinter* UsbTestbed::Add(const UsbPrinterDescription& description) {
    char node[64];
    std::snprintf(node, sizeof(node), "/dev/bus/usb/%03u/%03u", description.bus,
                  description.address);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, DeviceText(description, node).c_str(), &error)) {
        g_clear_error(&error);
        return nullptr;
    }
    // The constructor is private to this friend class, which std::make_unique could not call.
    // Holding the printer by pointer keeps the returned address valid while the vector grows.
    std::unique_ptr<ScriptedUsbPrinter> printer(new ScriptedUsbPrinter(node, description));
    if (!umockdev_testbed_attach_ioctl(testbed, node, printer->handler, &error)) {
        g_clear_error(&error);
        return nullptr;
    }
    printers.push_back(std::move(printer));
    return printers.back().get();
}
