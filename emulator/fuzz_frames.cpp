// libFuzzer target: the emulator's frame parser, and the printer behind it, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "emulator/frames.h"
#include "emulator/printer.h"

namespace {

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// records the input as a crash.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace emulator;
    const std::span<const std::uint8_t> frame(data, size);
    const Request request = ParseFrame(frame);

    if (const auto* dataFrame = std::get_if<DataFrame>(&request)) {
        Require(dataFrame->segment < kSegmentCount);
        Require(SegmentOfCode(dataFrame->code) == dataFrame->segment);
        // Written as a sum so that a payload length larger than the frame cannot hide behind an
        // unsigned subtraction.
        Require(dataFrame->payloadLength + 512 == size);
    }
    if (const auto* refused = std::get_if<NotUnderstood>(&request)) {
        Require(refused->length == size);
        Require(!refused->reason.empty());
    }

    // Every fault at once, so that each path of the printer sees the frame.
    Faults faults;
    faults[Fault::BadMagic] = FrameSelector{FrameKind::Any, 1};
    // Limited to status frames, which is why a version reply is still expected at its full length
    // below.
    faults[Fault::ShortReply] = FrameSelector{FrameKind::Status, 1};
    faults[Fault::SlowFrame] = FrameSelector{FrameKind::Any, 1};
    Printer printer(PrinterSetup{}, faults);
    const Outcome outcome = printer.Take(request);
    Require(!outcome.line.empty());
    if (outcome.reply) {
        // Either a whole version reply of 124 bytes or a status reply cut by one, 19 - 1 = 18.
        Require(outcome.reply->size() == kVersionReplyLength ||
                outcome.reply->size() == kStatusReplyLength - 1);
    }
    if (const auto* dataFrame = std::get_if<DataFrame>(&request)) {
        // A data frame that parsed must have been carried out: the printer now reports the name it
        // brought.
        Require(printer.Versions()[dataFrame->segment] == dataFrame->name);
        // NameText writes something for every byte before the first zero, so empty text means that
        // the name starts with zero.
        Require(!NameText(dataFrame->name).empty() || dataFrame->name[0] == 0);
    }
    return 0;
}
