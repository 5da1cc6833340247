// USB printers for tests, emulated at the kernel's interface by umockdev: a testbed in which
// real libusb finds them, opens them and moves bulk transfers, answered by a scripted reply
// handler that plays the printer. Run under umockdev-wrapper.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Opaque umockdev types, so that users of this header need not see GLib.
struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

// One endpoint as its descriptor gives it.
struct EndpointDescription {
    std::uint8_t address = 0;
    // 2 bulk, 3 interrupt.
    std::uint8_t type = 2;
    std::uint16_t packetSize = 512;
};

struct UsbPrinterDescription {
    std::uint16_t vendor = 0x3A7C;
    std::uint16_t product = 0x7300;
    std::uint8_t bus = 1;
    std::uint8_t address = 2;
    // The port on the root hub, for the device's sysfs name (bus-port).
    std::uint8_t port = 1;
    std::vector<EndpointDescription> endpoints = {{0x01, 2, 512}, {0x81, 2, 512}};
    // The serial number its string descriptor gives; none when empty.
    std::string serial;
    // A kernel driver is bound to its interface and refuses to be detached.
    bool kernelDriverStays = false;
};

// The raw device and configuration descriptors, as sysfs gives them.
Bytes DescriptorsOf(const UsbPrinterDescription& description);

class UsbTestbed;

// The printer's side: each frame that arrives whole (one OUT transfer of some length) goes
// to the reply function, whose replies are handed out, in order, one per IN transfer.
class ScriptedUsbPrinter {
  public:
    ~ScriptedUsbPrinter();
    ScriptedUsbPrinter(const ScriptedUsbPrinter&) = delete;
    ScriptedUsbPrinter& operator=(const ScriptedUsbPrinter&) = delete;

    // The replies a frame earns; none by default (a silent printer).
    void Answer(std::function<std::vector<Bytes>(const Bytes& frame)> replies);
    // The next IN transfer ends in a stall; the endpoint stays halted until it is cleared.
    void StallNextRead();
    // Pulled out the moment the next IN transfer is submitted: that transfer and every later
    // request fail as they do for a device that is gone.
    void UnplugOnNextRead();
    // Pulled out now: every request fails as it does for a device that is gone, while the
    // bus still lists it.
    void Unplug();

    std::vector<Bytes> Frames() const;
    // The endpoint each frame went to, in order.
    std::vector<std::uint8_t> FrameEndpoints() const;
    int ZeroLengthPackets() const;
    // Whether some opener holds interface 0 claimed.
    bool Claimed() const;
    int HaltsCleared() const;
    // How many times its device node has been opened, by any process that shares the testbed.
    int Opens() const;

  private:
    friend class UsbTestbed;
    ScriptedUsbPrinter(std::string node, const UsbPrinterDescription& description);

    struct Urb {
        _UMockdevIoctlClient* client = nullptr;
        _UMockdevIoctlData* urb = nullptr;
        _UMockdevIoctlData* buffer = nullptr;
    };

    static int OnIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void OnClientConnected(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client,
                                  void* self);
    static void OnClientGone(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool Handle(_UMockdevIoctlClient* client);
    void Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* urb);
    void Reap(_UMockdevIoctlClient* client);
    void Discard(_UMockdevIoctlClient* client);
    void Finish(Urb urb, int status, int actualLength);
    // A control transfer on endpoint 0: the string descriptors, nothing else.
    void AnswerControl(const Urb& urb);
    void ServeReads();

    std::string node;
    std::string serial;
    bool kernelDriverStays = false;
    _UMockdevIoctlBase* handler = nullptr;
    mutable std::mutex lock;
    std::function<std::vector<Bytes>(const Bytes&)> replyFunction;
    std::vector<Bytes> replies;
    std::vector<Urb> pendingReads;
    std::vector<Urb> finished;
    std::vector<Bytes> frames;
    std::vector<std::uint8_t> frameEndpoints;
    std::map<std::uint8_t, bool> halted;
    _UMockdevIoctlClient* claimant = nullptr;
    int zeroLengthPackets = 0;
    int haltsCleared = 0;
    int opens = 0;
    bool stallNextRead = false;
    bool unplugOnNextRead = false;
    bool unplugged = false;
};

// A umockdev testbed for one test: the printers added to it are what libusb sees on the bus.
class UsbTestbed {
  public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // False when the test does not run under umockdev's preload.
    bool Ready() const;
    // A printer on the bus; null when umockdev refused it.
    ScriptedUsbPrinter* Add(const UsbPrinterDescription& description);

  private:
    _UMockdevTestbed* testbed = nullptr;
    std::vector<std::unique_ptr<ScriptedUsbPrinter>> printers;
};
