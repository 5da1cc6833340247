// Arbitrary bytes as status replies: the whole input to the decoder, and the input cut into
// replies of 19 bytes (the last one short) for a status poll through the connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "protocol/frame_codec.h"
#include "protocol/status_query.h"
#include "tests/fuzz/fuzz_pipe.h"
#include "tests/support/manual_clock.h"

namespace {

void CheckDecoder(std::span<const std::uint8_t> reply) {
    const auto status = DecodeStatusReply(reply);
    const bool whole = reply.size() == frames::kStatusReplyLength;
    Require(status.has_value() == (whole && HasReplyMagic(reply)));
    if (status) {
        Require(status->error >= 0 && status->error <= 0xFFFF);
        Require(status->menu == (reply[17] != 0 ? 1 : 0));
        Require(status->busy == (reply[18] != 0 ? 1 : 0));
        Require((status->printing != 0) == (reply[15] != 0 || reply[16] != 0));
    }
}

void CheckPoll(std::span<const std::uint8_t> input) {
    FuzzPipe toPrinter;
    FuzzPipe fromPrinter;
    for (std::size_t at = 0; at < input.size(); at += frames::kStatusReplyLength) {
        fromPrinter.replies.push_back(
            input.subspan(at).first(std::min(frames::kStatusReplyLength, input.size() - at)));
    }
    ManualClock clock;
    ScopedClock inPlace(clock);
    CPrinterPort port;
    port.writeHandle = &toPrinter;
    port.readHandle = &fromPrinter;
    CStatusQuery query;
    PrinterStatus status;
    const std::int32_t result = query.PollStatus(port, status, 20000);

    Require(result == kPollReady || result == kPollStillBusy || result == kQueryBadReply ||
            result == kQueryTransferFailed);
    // The EWU command, then one request for each round; every round takes a reply except
    // a last one that finds none left.
    Require(!toPrinter.frames.empty());
    const std::span<const std::uint8_t> ewu = toPrinter.frames.front();
    Require(std::ranges::equal(ewu, frames::kEwuCommand));
    for (std::size_t i = 1; i < toPrinter.frames.size(); ++i) {
        Require(std::ranges::equal(toPrinter.frames[i], frames::kStatusRequest));
    }
    const std::size_t rounds = toPrinter.frames.size() - 1;
    const std::size_t taken = fromPrinter.nextReply;
    Require(rounds == taken || (rounds == taken + 1 && taken == fromPrinter.replies.size()));
    // Every round after the first costs a pause and a query's wait, so the limit bounds the
    // rounds: the 38th reply is the first at least 20000 ms after the start.
    Require(rounds <= 38);
    if (result == kPollReady) {
        Require(status.busy == 0);
    }
    port.writeHandle = INVALID_HANDLE_VALUE;
    port.readHandle = INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    CheckDecoder(input);
    CheckPoll(input);
    return 0;
}
