// A scripted device library for tests: printers whose opens succeed or fail as the test
// says, pipes with canned replies and recorded frames, one-shot transfer faults, and a log
// of every call in order, so that a test can check what was opened, closed, written and
// read. ScopedUsbLibrary puts it in the process-wide binding for a test's lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/system/handle.h"
#include "platform/system/types.h"
#include "tests/support/printer_bytes.h"

enum class Channel { Control, Pipe00, Pipe01 };
const char* ChannelName(Channel channel);

class ScriptedUsb;

// One attached printer at one device index.
class ScriptedDevice {
  public:
    // Which of the three opens succeed at this index.
    bool controlOpens = true;
    bool pipe00Opens = true;
    bool pipe01Opens = true;
    // When set, asked at every open that the flags above allow; false refuses that one.
    // ("The pipes open for the count, then the printer is gone.")
    std::function<bool(Channel)> allowOpen;

    // Replies waiting on PIPE01, oldest first. A read takes one: a reply shorter than the
    // buffer is a short read, a longer one fails the read and is lost, and a read with
    // none waiting fails, as a read that times out does.
    std::deque<Bytes> replies;
    // Every frame that reached the printer on PIPE00, in order; of a short write, the
    // bytes that moved.
    std::vector<Bytes> frames;

    // One-shot faults of the next transfer in that direction: it fails outright, or it
    // reports success having moved only that many bytes.
    void FailNextWrite();
    void ShortenNextWrite(DWORD moved);
    void FailNextRead();
    void ShortenNextRead(DWORD moved);

    // Each time a frame equal to request arrives whole, queues the next of these replies;
    // the last one repeats. ("On a status request, answer busy, busy, then ready.")
    void Answer(Bytes request, std::vector<Bytes> answers);
    // Runs after every frame that arrives whole, after the answers.
    void OnFrame(std::function<void(ScriptedDevice&, std::span<const BYTE>)> hook);

    // How many frames equal to this one arrived.
    std::size_t CountFrames(std::span<const BYTE> frame) const;

    int Opens(Channel channel) const;
    int Closes(Channel channel) const;

  private:
    friend class ScriptedUsb;

    enum class Fault { None, Fail, Shorten };
    struct PendingFault {
        Fault kind = Fault::None;
        DWORD moved = 0;
    };
    struct Answering {
        Bytes request;
        std::vector<Bytes> answers;
        std::size_t next = 0;
    };

    void Received(std::span<const BYTE> frame);

    PendingFault writeFault;
    PendingFault readFault;
    std::vector<Answering> answering;
    std::vector<std::function<void(ScriptedDevice&, std::span<const BYTE>)>> hooks;
    int opens[3] = {};
    int closes[3] = {};
};

// The library: the five entry points over a list of scripted devices. It owns the handles
// it hands out, so it must outlive every connection that holds one.
class ScriptedUsb {
  public:
    ScriptedUsb();
    ~ScriptedUsb();
    ScriptedUsb(const ScriptedUsb&) = delete;
    ScriptedUsb& operator=(const ScriptedUsb&) = delete;

    // Whether SetVenderID accepts the identifier it is given.
    bool acceptVendor = true;

    // Makes count devices attached, each of whose opens succeed; beyond them all fail.
    void Attach(std::size_t count);
    // The device at that index, attached (with everything opening) if it was not.
    ScriptedDevice& Device(std::size_t index);

    // Every call, in order: "SetVenderID 3a7c", "SetProductID 7300 1", "open control 0",
    // "open PIPE01 1 failed", "write PIPE00 0 9", "read PIPE01 0 19 failed", "close
    // PIPE00 0", and whatever the test noted.
    std::vector<std::string> log;
    void Note(std::string line) { log.push_back(std::move(line)); }

    // When not 0 as the library is installed, the library has the reason addition, and says
    // a failed open was of this kind (a PortReason), without a text of its own.
    std::uint32_t failedOpenReason = 0;
    // The log lines that begin with prefix, in order.
    std::vector<std::string> LogLines(const std::string& prefix) const;

    // Handles opened and not yet closed.
    int OpenHandles() const;

    // The entry points.
    std::uint32_t SetVenderID(std::uint16_t vendorId);
    std::uint32_t SetProductID(const std::uint16_t* productIds, std::uint32_t count);
    HANDLE UsbOpenCont(std::uint32_t index, std::uint32_t reserved);
    HANDLE UsbOpenBulk(const char* pipeName, std::uint32_t index);

  private:
    struct Handle;
    static const PlatformHandleOps handleOps;
    static int WriteOp(PlatformHandle* self, const void* buffer, std::uint32_t count,
                       std::uint32_t* transferred);
    static int ReadOp(PlatformHandle* self, void* buffer, std::uint32_t count,
                      std::uint32_t* transferred);
    static void CloseOp(PlatformHandle* self);

    HANDLE OpenChannel(Channel channel, std::uint32_t index);
    int Write(Handle& handle, const BYTE* buffer, std::uint32_t count, std::uint32_t* moved);
    int Read(Handle& handle, BYTE* buffer, std::uint32_t count, std::uint32_t* moved);

    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    // Kept after closing, so that a late transfer on a closed handle is caught, not a crash.
    std::vector<std::unique_ptr<Handle>> handles;
};

// Puts a scripted library's entry points into the process-wide binding, as a library without
// the optional additions, and restores the previous ones when it goes.
class ScopedUsbLibrary {
  public:
    explicit ScopedUsbLibrary(ScriptedUsb& usb);
    ~ScopedUsbLibrary();
    ScopedUsbLibrary(const ScopedUsbLibrary&) = delete;
    ScopedUsbLibrary& operator=(const ScopedUsbLibrary&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved;
};

// Frames as text for failure messages: "1b 47 44 30".
std::string Hex(std::span<const BYTE> bytes);
