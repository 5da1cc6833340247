// Arbitrary bytes as a version reply: to the decoder directly, and as the message that the
// connection's ReadVersionReply reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/frame_codec.h"
#include "tests/fuzz/fuzz_pipe.h"
#include "usb/printer_port.h"

namespace {

// Decodes the input directly and again through a port that reads it from a FuzzPipe, then requires
// both ways to agree on success and on the record. Each record is first filled with this byte, so
// a record left alone can be told from one whose names were cleared.
constexpr char kPrepared = 'p';

LutVersionRecord PreparedRecord() {
    LutVersionRecord record;
    std::memset(record.names, kPrepared, sizeof record.names);
    return record;
}

bool Same(const LutVersionRecord& a, const LutVersionRecord& b) {
    return std::memcmp(a.names, b.names, sizeof a.names) == 0;
}

void CheckDecoded(std::span<const std::uint8_t> reply, bool taken, const LutVersionRecord& record) {
    const bool whole = reply.size() == frames::kVersionReplyLength;
    // A wrong length must leave the record untouched, while the right length with bad magic must
    // empty every name.
    if (!whole) {
        Require(!taken && Same(record, PreparedRecord()));
        return;
    }
    Require(taken == HasReplyMagic(reply));
    for (int i = 0; i < kLutSegmentCount; ++i) {
        Require(record.names[i][kVersionNameLength] == '\0');
        Require(record.Name(i).size() <= static_cast<std::size_t>(kVersionNameLength));
        if (taken) {
            // Names follow the 4 magic bytes without terminators: segment 2 is bytes 20 to 27.
            Require(std::memcmp(record.names[i], &reply[4 + 8 * i], 8) == 0);
        } else {
            Require(record.Name(i).empty());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);

    LutVersionRecord decoded = PreparedRecord();
    const bool taken = DecodeVersionReply(reply, decoded);
    CheckDecoded(reply, taken, decoded);

    FuzzPipe fromPrinter;
    fromPrinter.replies.push_back(reply);
    CPrinterPort port;
    port.readHandle = &fromPrinter;
    LutVersionRecord read = PreparedRecord();
    const bool readOk = port.ReadVersionReply(read);
    // Only a reply longer than the buffer differs: the read fails instead of being short.
    Require(readOk == taken);
    Require(Same(read, decoded));
    // The port's error depends on length alone: a full-length reply with bad magic makes the read
    // return false but leaves kPortOk.
    Require(port.lastError ==
            (size == frames::kVersionReplyLength ? kPortOk : kPortTransferFailed));
    // Takes the stack pipe out of the port before the port is destroyed.
    port.readHandle = INVALID_HANDLE_VALUE;
    return 0;
}
