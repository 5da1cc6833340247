// The version request and its reply, operations of the connection.
#include <array>

#include "protocol/frame_codec.h"
#include "usb/printer_port.h"

bool CPrinterPort::SendVersionRequest() {
    // A closed pipe is Write's to report (code 1); there is no test of its own here.
    const auto& request = frames::kVersionRequest;
    return Write(request.data(), request.size()) == request.size();
}

bool CPrinterPort::ReadVersionReply(LutVersionRecord& record) {
    std::array<BYTE, frames::kVersionReplyLength> reply{};
    if (Read(reply.data(), reply.size()) != reply.size()) {
        // Nothing came that could be decoded: the caller's record stays as it prepared it.
        return false;
    }
    return DecodeVersionReply(reply, record);
}
