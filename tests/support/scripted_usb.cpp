/*
 * Plays the USB library in memory: opens, transfers and closes act on scripted devices, and what
 * happens is noted in a log. ScopedUsbLibrary points the global function table at free functions
 * that forward to the active ScriptedUsb. An open yields a handle whose operations lead back to
 * that ScriptedUsb and its device. A complete write to PIPE00 is matched against the device's
 * rules, which queue replies, and a later read from PIPE01 takes the oldest one. The ScriptedUsb
 * must outlive both the scope and the use of its handles.
 */
#include "tests/support/scripted_usb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "usb/usb_library.h"

namespace {

// The enumerator's value is the index into a device's opens and closes, so every channel needs a
// place in both.
std::size_t Slot(Channel channel) {
    return static_cast<std::size_t>(channel);
}

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

}  // namespace

const char* ChannelName(Channel channel) {
    switch (channel) {
        case Channel::Control:
            return "control";
        case Channel::Pipe00:
            return "PIPE00";
        case Channel::Pipe01:
            return "PIPE01";
    }
    return "?";
}

// Two digits a byte with single spaces between: the bytes 0x1B, 0x47 give "1b 47", and no bytes
// give an empty string.
std::string Hex(std::span<const BYTE> bytes) {
    std::string text;
    for (BYTE byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

// ---- ScriptedDevice ----

void ScriptedDevice::FailNextWrite() {
    // There is one pending fault for each direction, so a later call before the next write
    // replaces this one.
    writeFault = {Fault::Fail, 0};
}

void ScriptedDevice::ShortenNextWrite(DWORD moved) {
    writeFault = {Fault::Shorten, moved};
}

void ScriptedDevice::FailNextRead() {
    readFault = {Fault::Fail, 0};
}

void ScriptedDevice::ShortenNextRead(DWORD moved) {
    readFault = {Fault::Shorten, moved};
}

void ScriptedDevice::Answer(Bytes request, std::vector<Bytes> answers) {
    // Rules add up: a second one for the same request does not replace the first, and both then
    // queue a reply. The last member counts the answers given so far.
    answering.push_back({std::move(request), std::move(answers), 0});
}

void ScriptedDevice::OnFrame(std::function<void(ScriptedDevice&, std::span<const BYTE>)> hook) {
    hooks.push_back(std::move(hook));
}

std::size_t ScriptedDevice::CountFrames(std::span<const BYTE> frame) const {
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) {
            // Both ends of both ranges are given, so a frame that merely starts with the same
            // bytes is not counted.
            return std::equal(f.begin(), f.end(), frame.begin(), frame.end());
        }));
}

int ScriptedDevice::Opens(Channel channel) const {
    return opens[Slot(channel)];
}

int ScriptedDevice::Closes(Channel channel) const {
    return closes[Slot(channel)];
}

// Queues the replies first and runs the hooks afterwards, so a hook finds the answer to this frame
// already in replies.
void ScriptedDevice::Received(std::span<const BYTE> frame) {
    for (Answering& rule : answering) {
        if (rule.answers.empty() ||
            !std::equal(rule.request.begin(), rule.request.end(), frame.begin(), frame.end())) {
            continue;
        }
        // The index stops at the last answer, which then repeats: with two answers, the third
        // request has next = 2 and gets answer min(2, 1) = 1.
        replies.push_back(rule.answers[std::min(rule.next, rule.answers.size() - 1)]);
        ++rule.next;
    }
    // A hook may add further hooks; iterate over the ones present now.
    const std::size_t count = hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        hooks[i](*this, frame);
    }
}

// ---- ScriptedUsb ----

struct ScriptedUsb::Handle : PlatformHandle {
    ScriptedUsb* usb = nullptr;
    ScriptedDevice* device = nullptr;
    Channel channel = Channel::Control;
    std::uint32_t index = 0;
    bool closed = false;
};

const PlatformHandleOps ScriptedUsb::handleOps = {&ScriptedUsb::WriteOp, &ScriptedUsb::ReadOp,
                                                  &ScriptedUsb::CloseOp};

ScriptedUsb::ScriptedUsb() = default;
ScriptedUsb::~ScriptedUsb() = default;

// Raising the count keeps the devices already there, with their scripts. Lowering it drops those
// past the end, while a handle keeps a plain pointer to its device, so lower it only when no
// handle to a dropped device will be used again.
void ScriptedUsb::Attach(std::size_t count) {
    devices.resize(count);
    for (auto& device : devices) {
        if (!device) {
            device = std::make_unique<ScriptedDevice>();
        }
    }
}

// Attaches what is lacking up to index: Device(2) on an empty bus creates devices 0, 1 and 2, so
// asking for a device also makes it present to opens.
ScriptedDevice& ScriptedUsb::Device(std::size_t index) {
    if (index >= devices.size()) {
        Attach(index + 1);
    }
    return *devices[index];
}

std::vector<std::string> ScriptedUsb::LogLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        // Matches at position 0 only; an empty prefix selects the whole log.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Closed handles stay in the list, so the flag decides, not the list's size.
int ScriptedUsb::OpenHandles() const {
    return static_cast<int>(std::count_if(handles.begin(), handles.end(),
                                          [](const auto& handle) { return !handle->closed; }));
}

std::uint32_t ScriptedUsb::SetVenderID(std::uint16_t vendorId) {
    Note("SetVenderID " + Hex16(vendorId));
    return acceptVendor ? 1u : 0u;
}

std::uint32_t ScriptedUsb::SetProductID(const std::uint16_t* productIds, std::uint32_t count) {
    std::string line = "SetProductID";
    // A null list is logged without identifiers but with its count: a count of 2 gives
    // "SetProductID 2".
    for (std::uint32_t i = 0; i < count && productIds != nullptr; ++i) {
        line += " " + Hex16(productIds[i]);
    }
    Note(line + " " + std::to_string(count));
    return 1;
}

HANDLE ScriptedUsb::UsbOpenCont(std::uint32_t index, std::uint32_t reserved) {
    // A wrong argument fails the test, but the open still goes ahead.
    EXPECT_EQ(reserved, 0u) << "UsbOpenCont's second argument";
    return OpenChannel(Channel::Control, index);
}

HANDLE ScriptedUsb::UsbOpenBulk(const char* pipeName, std::uint32_t index) {
    const std::string name = pipeName != nullptr ? pipeName : "";
    if (name == "PIPE00") {
        return OpenChannel(Channel::Pipe00, index);
    }
    if (name == "PIPE01") {
        return OpenChannel(Channel::Pipe01, index);
    }
    Note("open " + name + " " + std::to_string(index) + " failed");
    return INVALID_HANDLE_VALUE;
}

// An open succeeds when the device exists, the channel's own flag permits it and allowOpen, if
// set, agrees. allowOpen is asked last, so it is not called for an open that the flag already
// refuses. Only successful opens are counted; a refused one leaves just a "failed" line.
HANDLE ScriptedUsb::OpenChannel(Channel channel, std::uint32_t index) {
    const std::string line =
        std::string("open ") + ChannelName(channel) + " " + std::to_string(index);
    ScriptedDevice* device = index < devices.size() ? devices[index].get() : nullptr;
    const bool opens = device != nullptr &&
                       (channel == Channel::Control  ? device->controlOpens
                        : channel == Channel::Pipe00 ? device->pipe00Opens
                                                     : device->pipe01Opens) &&
                       (!device->allowOpen || device->allowOpen(channel));
    if (!opens) {
        Note(line + " failed");
        return INVALID_HANDLE_VALUE;
    }
    Note(line);
    ++device->opens[Slot(channel)];
    auto handle = std::make_unique<Handle>();
    handle->ops = &handleOps;
    handle->usb = this;
    handle->device = device;
    handle->channel = channel;
    handle->index = index;
    // The list keeps ownership, and closing does not remove the handle, so the returned pointer
    // stays valid for as long as the list holds it. That is what lets a second close or a late
    // transfer be recognised.
    handles.push_back(std::move(handle));
    return handles.back().get();
}

int ScriptedUsb::WriteOp(PlatformHandle* self, const void* buffer, std::uint32_t count,
                         std::uint32_t* transferred) {
    // The cast relies on the handle having been made by OpenChannel, which creates a Handle and
    // gives it these operations.
    auto& handle = *static_cast<Handle*>(self);
    return handle.usb->Write(handle, static_cast<const BYTE*>(buffer), count, transferred);
}

int ScriptedUsb::ReadOp(PlatformHandle* self, void* buffer, std::uint32_t count,
                        std::uint32_t* transferred) {
    auto& handle = *static_cast<Handle*>(self);
    return handle.usb->Read(handle, static_cast<BYTE*>(buffer), count, transferred);
}

void ScriptedUsb::CloseOp(PlatformHandle* self) {
    auto& handle = *static_cast<Handle*>(self);
    const std::string line =
        std::string("close ") + ChannelName(handle.channel) + " " + std::to_string(handle.index);
    if (handle.closed) {
        // A second close fails the test but changes neither the close count nor the log.
        ADD_FAILURE() << "closed twice: " << line;
        return;
    }
    handle.closed = true;
    ++handle.device->closes[Slot(handle.channel)];
    handle.usb->Note(line);
}

// Returns 1 when the transfer succeeded, a shortened one included, and 0 when it failed, with
// moved left at 0.
int ScriptedUsb::Write(Handle& handle, const BYTE* buffer, std::uint32_t count,
                       std::uint32_t* moved) {
    std::string line = std::string("write ") + ChannelName(handle.channel) + " " +
                       std::to_string(handle.index) + " " + std::to_string(count);
    *moved = 0;
    if (handle.closed) {
        ADD_FAILURE() << "transfer on a closed handle: " << line;
        return 0;
    }
    ScriptedDevice& device = *handle.device;
    // Only PIPE00 carries anything toward the printer.
    if (handle.channel != Channel::Pipe00) {
        Note(line + " failed");
        return 0;
    }
    // Taking the fault also clears it, so it strikes one write. Writes refused above for their
    // channel leave it pending.
    const auto fault = std::exchange(device.writeFault, {});
    if (fault.kind == ScriptedDevice::Fault::Fail) {
        Note(line + " failed");
        return 0;
    }
    // A limit at or above count shortens nothing: with 600 allowed and 512 asked, 512 are taken
    // and the frame counts as complete.
    const std::uint32_t taken =
        fault.kind == ScriptedDevice::Fault::Shorten ? std::min(fault.moved, count) : count;
    device.frames.emplace_back(buffer, buffer + taken);
    *moved = taken;
    Note(taken == count ? line : line + " moved " + std::to_string(taken));
    // A cut frame is recorded in frames but gets no reply and runs no hook.
    if (taken == count) {
        device.Received(std::span<const BYTE>(buffer, count));
    }
    return 1;
}

// Never waits: without a queued reply the read fails at once, unless a Shorten fault is pending.
int ScriptedUsb::Read(Handle& handle, BYTE* buffer, std::uint32_t count, std::uint32_t* moved) {
    std::string line = std::string("read ") + ChannelName(handle.channel) + " " +
                       std::to_string(handle.index) + " " + std::to_string(count);
    *moved = 0;
    if (handle.closed) {
        ADD_FAILURE() << "transfer on a closed handle: " << line;
        return 0;
    }
    ScriptedDevice& device = *handle.device;
    // Only PIPE01 carries anything from the printer.
    if (handle.channel != Channel::Pipe01) {
        Note(line + " failed");
        return 0;
    }
    const auto fault = std::exchange(device.readFault, {});
    // Checked before the queue is touched, so the reply survives a failed read and the next read
    // can fetch it.
    if (fault.kind == ScriptedDevice::Fault::Fail) {
        Note(line + " failed");
        return 0;
    }
    Bytes reply;
    const bool waiting = !device.replies.empty();
    // The reply leaves the queue here, before its size is looked at, so one that is cut or too
    // large for the buffer is lost to later reads.
    if (waiting) {
        reply = std::move(device.replies.front());
        device.replies.pop_front();
    }
    if (fault.kind == ScriptedDevice::Fault::Shorten) {
        // The first bytes of the waiting reply (zeros past its end), fewer than asked.
        const std::uint32_t taken = std::min(fault.moved, count);
        // Zeroed first because the reply may be shorter than taken: 10 bytes from a 4-byte reply
        // are its 4 bytes and 6 zeros. With no reply waiting, all are zeros and the read still
        // succeeds.
        std::memset(buffer, 0, taken);
        std::memcpy(buffer, reply.data(), std::min<std::size_t>(taken, reply.size()));
        *moved = taken;
        Note(line + " moved " + std::to_string(taken));
        return 1;
    }
    // A reply larger than the buffer is a failure, not a partial read; a smaller one succeeds and
    // reports its own length.
    if (!waiting || reply.size() > count) {
        Note(line + " failed");
        return 0;
    }
    std::memcpy(buffer, reply.data(), reply.size());
    *moved = static_cast<std::uint32_t>(reply.size());
    Note(reply.size() == count ? line : line + " moved " + std::to_string(reply.size()));
    return 1;
}

// ---- ScopedUsbLibrary ----

namespace {

// The library's functions carry no context argument, so the forwarding functions below find their
// ScriptedUsb here. It must be set whenever one of them is called.
ScriptedUsb* active = nullptr;

std::uint32_t ScriptedSetVenderID(std::uint16_t vendorId) {
    return active->SetVenderID(vendorId);
}

std::uint32_t ScriptedSetProductID(const std::uint16_t* productIds, std::uint32_t count) {
    return active->SetProductID(productIds, count);
}

HANDLE ScriptedUsbOpenCont(std::uint32_t index, std::uint32_t reserved) {
    return active->UsbOpenCont(index, reserved);
}

HANDLE ScriptedUsbOpenBulk(const char* pipeName, std::uint32_t index) {
    return active->UsbOpenBulk(pipeName, index);
}

// Logs the call and reports failure with no bytes returned, whatever the code or buffers.
std::uint32_t ScriptedUsbDeviceIoControl(HANDLE, std::uint32_t, const void*, std::uint32_t, void*,
                                         std::uint32_t, std::uint32_t* returned) {
    active->Note("UsbDeviceIoControl");
    if (returned != nullptr) {
        *returned = 0;
    }
    return 0;
}

// Hands over the number alone; the text comes back as an empty string when there is room for its
// closing zero.
std::uint32_t ScriptedLastReason(std::uint32_t* reason, char* text, std::uint32_t size) {
    if (reason != nullptr) {
        *reason = active->failedOpenReason;
    }
    if (text != nullptr && size > 0) {
        text[0] = '\0';
    }
    return 0;
}

}  // namespace

// Holds the active pointer along with the table, so that an inner scope can give control back to
// the outer one's ScriptedUsb.
struct ScopedUsbLibrary::Saved {
    ScriptedUsb* active;
    SetVenderIDFunction setVenderID;
    SetProductIDFunction setProductID;
    UsbOpenContFunction usbOpenCont;
    UsbOpenBulkFunction usbOpenBulk;
    UsbDeviceIoControlFunction usbDeviceIoControl;
    VelqportLastReasonFunction velqportLastReason;
    VelqportDeviceIdFunction velqportDeviceId;
    VelqportSelectDeviceFunction velqportSelectDevice;
};

// Saves everything before replacing anything. Whether a reason function is offered is settled
// here, so failedOpenReason must be non-zero before the scope is made; its value is then read at
// each call.
ScopedUsbLibrary::ScopedUsbLibrary(ScriptedUsb& usb)
    : saved(std::make_unique<Saved>(Saved{
          active, usbLibrary.setVenderID, usbLibrary.setProductID, usbLibrary.usbOpenCont,
          usbLibrary.usbOpenBulk, usbLibrary.usbDeviceIoControl, usbLibrary.velqportLastReason,
          usbLibrary.velqportDeviceId, usbLibrary.velqportSelectDevice})) {
    active = &usb;
    usbLibrary.setVenderID = &ScriptedSetVenderID;
    usbLibrary.setProductID = &ScriptedSetProductID;
    usbLibrary.usbOpenCont = &ScriptedUsbOpenCont;
    usbLibrary.usbOpenBulk = &ScriptedUsbOpenBulk;
    usbLibrary.usbDeviceIoControl = &ScriptedUsbDeviceIoControl;
    // A library of the five entry points alone: none of the optional additions but the
    // reason, when the test gives one.
    usbLibrary.velqportLastReason = usb.failedOpenReason != 0 ? &ScriptedLastReason : nullptr;
    usbLibrary.velqportDeviceId = nullptr;
    usbLibrary.velqportSelectDevice = nullptr;
}

// Puts back what this scope found, so nested scopes must end in the reverse order of their
// creation.
ScopedUsbLibrary::~ScopedUsbLibrary() {
    active = saved->active;
    usbLibrary.setVenderID = saved->setVenderID;
    usbLibrary.setProductID = saved->setProductID;
    usbLibrary.usbOpenCont = saved->usbOpenCont;
    usbLibrary.usbOpenBulk = saved->usbOpenBulk;
    usbLibrary.usbDeviceIoControl = saved->usbDeviceIoControl;
    usbLibrary.velqportLastReason = saved->velqportLastReason;
    usbLibrary.velqportDeviceId = saved->velqportDeviceId;
    usbLibrary.velqportSelectDevice = saved->velqportSelectDevice;
}
