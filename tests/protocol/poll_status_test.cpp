// The status poll on the manual clock: the requests and pauses the printer sees, the limit,
// the failures that end the poll, and a tick counter that wraps while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "platform/system/files.h"
#include "protocol/status_query.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scripted_usb.h"
#include "usb/printer_port.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// The counter can grow by 100 before it overflows. A poll started here gets its first reply, 50 ms
// on, before the wrap and its second, 600 ms on, after it, when the counter reads 499.
constexpr DWORD kJustBeforeWrap = 0xFFFFFFFFu - 100u;

// Runs whole polls on a clock that moves only when the code sleeps or a test advances it, so each
// reply arrives at a time that can be computed. As members are destroyed in reverse order, the
// port goes before the clock and the library it works with.
class PollStatusTest : public ::testing::Test {
  public:
    void SetUp() override {
        clock.onSleep = [this](DWORD ms) { usb.Note("sleep " + std::to_string(ms)); };
        // Notes each frame by its meaning as it arrives. A frame of another kind is noted in hex,
        // so a failed comparison shows what was sent.
        printer.OnFrame([this](ScriptedDevice&, std::span<const BYTE> frame) {
            const Bytes bytes(frame.begin(), frame.end());
            usb.Note(bytes == kEwuCommand      ? "> EWU"
                     : bytes == kStatusRequest ? "> status"
                                               : "> other " + Hex(frame));
        });
        ASSERT_TRUE(port.Open());
        usb.log.clear();
    }

    // What the printer saw and how the tool waited, in order.
    std::vector<std::string> Timeline() const {
        std::vector<std::string> lines;
        for (const std::string& line : usb.log) {
            // Keeps the notes made in SetUp and drops the library's own transfer lines, which
            // would repeat each frame.
            if (line.rfind("> ", 0) == 0 || line.rfind("sleep", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::size_t StatusRequests() const { return printer.CountFrames(kStatusRequest); }

    // Runs fn once, on the n-th status request the printer receives (1 for the first).
    void OnStatusRequest(int n, std::function<void()> fn) {
        // The count lives in the handler and goes up only for a status request, since the
        // comparison before it cuts the expression short for other frames. It equals n once, so fn
        // is not run again.
        printer.OnFrame([count = 0, n, fn](ScriptedDevice&, std::span<const BYTE> frame) mutable {
            if (Bytes(frame.begin(), frame.end()) == kStatusRequest && ++count == n) {
                fn();
            }
        });
    }

    // Gives kPollReady, kPollStillBusy or, when a command or a query fails, the code of that
    // failure.
    std::int32_t Poll(DWORD limit) { return query.PollStatus(port, status, limit); }

    ScriptedUsb usb;
    ScopedUsbLibrary installed{usb};
    ScriptedDevice& printer = usb.Device(0);
    ManualClock clock{5000};
    ScopedClock clockInPlace{clock};
    CPrinterPort port;
    CStatusQuery query;
    PrinterStatus status;
};

TEST_F(PollStatusTest, ReadyAtOnceIsOneCommandOneRequestAndNoPause) {
    printer.Answer(kStatusRequest, {ReadyReply()});
    EXPECT_EQ(Poll(20000), kPollReady);
    EXPECT_THAT(Timeline(), ElementsAre("> EWU", "> status", "sleep 50"));
}

TEST_F(PollStatusTest, BusyTwiceThenReadyGivesTheThirdReplysValues) {
    // The error is made of bytes 4 and 5, high byte first: 0x01 and 0x02 give 0x0102. The values
    // differ from one another, so mixed-up fields would show.
    printer.Answer(kStatusRequest, {BusyReply(), BusyReply(),
                                    StatusReply({{4, 0x01}, {5, 0x02}, {16, 5}, {17, 1}})});
    EXPECT_EQ(Poll(20000), kPollReady);
    EXPECT_THAT(Timeline(), ElementsAre("> EWU", "> status", "sleep 50", "sleep 500", "> status",
                                        "sleep 50", "sleep 500", "> status", "sleep 50"));
    EXPECT_EQ(status.error, 0x0102);
    EXPECT_EQ(status.printing, 5);
    EXPECT_EQ(status.menu, 1);
    EXPECT_EQ(status.busy, 0);
}

// Each round is the 50 ms of the query and, after a busy reply within the limit, the
// 500 ms pause: the k-th reply arrives 50 + (k - 1) * 550 ms after the start.
struct BusyCase {
    const char* name;
    DWORD start;
    DWORD limit;
    std::size_t requests;
};

class BusyForeverTest : public PollStatusTest, public ::testing::WithParamInterface<BusyCase> {};

// A limit of 1151 lets the third reply, at 1150 ms, pass and ends at the fourth; a limit of 1150
// ends at the third. For 20000 the 37th reply comes at 19850 and the 38th at 20400, hence 38
// requests.
TEST_P(BusyForeverTest, StopsAtTheFirstReplyAtOrAfterTheLimit) {
    const BusyCase& row = GetParam();
    clock.Set(row.start);
    // The single reply in the list answers each request, however many the row needs.
    printer.Answer(kStatusRequest, {BusyReply()});
    EXPECT_EQ(Poll(row.limit), kPollStillBusy);
    EXPECT_EQ(StatusRequests(), row.requests);
    // No pause after the reply that ended it.
    EXPECT_EQ(clock.sleeps.size(), 2 * row.requests - 1);
    EXPECT_EQ(clock.sleeps.back(), kStatusReplyDelayMs);
}

// In the wrap rows the second reply comes when the counter reads 499. The unsigned difference from
// the start is still 600, so limits of 599 and 600 end there and 601 allows a third request.
INSTANTIATE_TEST_SUITE_P(
    Rows, BusyForeverTest,
    ::testing::Values(BusyCase{"LimitZero", 5000, 0, 1},
                      BusyCase{"LimitBelowFirstReply", 5000, 49, 1},
                      BusyCase{"ThirdReplyJustBeforeLimit", 5000, 1151, 4},
                      BusyCase{"ThirdReplyAtLimit", 5000, 1150, 3},
                      BusyCase{"ThirdReplyAfterLimit", 5000, 1149, 3},
                      BusyCase{"TwentySeconds", 5000, 20000, 38},
                      // Across a wrap the count is the same as without one.
                      BusyCase{"TwentySecondsAcrossWrap", kJustBeforeWrap, 20000, 38},
                      BusyCase{"WrapWithSecondReplyAtLimit", kJustBeforeWrap, 600, 2},
                      BusyCase{"WrapWithSecondReplyAfterLimit", kJustBeforeWrap, 599, 2},
                      BusyCase{"WrapWithSecondReplyBeforeLimit", kJustBeforeWrap, 601, 3}),
    named_rows::RowName{});

// The reply arrives at 50 ms, already past the limit, yet it is accepted: the limit matters only
// for a busy reply.
TEST_F(PollStatusTest, LimitZeroAcceptsANotBusyReply) {
    printer.Answer(kStatusRequest, {ReadyReply()});
    EXPECT_EQ(Poll(0), kPollReady);
    EXPECT_EQ(StatusRequests(), 1u);
}

TEST_F(PollStatusTest, AWrapWhileBusyWithinTheLimitGoesOn) {
    // The second reply comes 600 ms after a start 100 ms below the wrap.
    clock.Set(kJustBeforeWrap);
    printer.Answer(kStatusRequest, {BusyReply(), BusyReply(), ReadyReply()});
    EXPECT_EQ(Poll(20000), kPollReady);
    EXPECT_EQ(StatusRequests(), 3u);
    // The third reply comes 1150 ms after the start, when the counter reads 1049.
    EXPECT_LT(clock.Now(), kJustBeforeWrap) << "the counter did wrap";
}

TEST_F(PollStatusTest, AFirstBusyReplyJustAfterTheWrapGoesOn) {
    // The first reply comes 50 ms later, when the counter has wrapped to 39, so already the first
    // test of the limit spans the wrap.
    clock.Set(0xFFFFFFFFu - 10u);
    printer.Answer(kStatusRequest, {BusyReply(), ReadyReply()});
    EXPECT_EQ(Poll(20000), kPollReady);
    EXPECT_EQ(StatusRequests(), 2u);
}

TEST_F(PollStatusTest, TheStartIsTakenAfterTheEwuCommand) {
    // A slow command: a start taken before it would end the poll one reply early.
    printer.OnFrame([this](ScriptedDevice&, std::span<const BYTE> frame) {
        if (Bytes(frame.begin(), frame.end()) == kEwuCommand) {
            clock.Advance(1000);
        }
    });
    printer.Answer(kStatusRequest, {BusyReply()});
    // Counted from after the command, the replies come at 50, 600 and 1150 ms, and the third ends
    // the poll. Counted from before it, the second would come at 1600 ms and end the poll with two
    // requests.
    EXPECT_EQ(Poll(1150), kPollStillBusy);
    EXPECT_EQ(StatusRequests(), 3u);
}

TEST_F(PollStatusTest, ANotBusyReplyIsAcceptedHoweverLongTheQueryTook) {
    // The request itself takes a minute, so the reply comes far beyond the limit of 20000 but is
    // not busy.
    OnStatusRequest(1, [this] { clock.Advance(60000); });
    printer.Answer(kStatusRequest, {ReadyReply()});
    EXPECT_EQ(Poll(20000), kPollReady);
}

TEST_F(PollStatusTest, WritePipeClosedSendsNothing) {
    CloseHandle(port.writeHandle);
    port.writeHandle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(Poll(20000), kQueryPipeNotOpen);
    EXPECT_THAT(printer.frames, IsEmpty());
}

TEST_F(PollStatusTest, EwuCommandNotWrittenSendsNoRequest) {
    printer.Answer(kStatusRequest, {ReadyReply()});
    printer.FailNextWrite();
    EXPECT_EQ(Poll(20000), kQueryTransferFailed);
    // Three of the command's four bytes. The checks below cover both polls, so neither may have
    // sent a request, read or slept.
    printer.ShortenNextWrite(3);
    EXPECT_EQ(Poll(20000), kQueryTransferFailed);
    EXPECT_EQ(StatusRequests(), 0u);
    EXPECT_THAT(usb.LogLines("read"), IsEmpty());
    EXPECT_THAT(clock.sleeps, IsEmpty());
}

// The command needs only the write pipe and goes out; the query after it tests both pipes and
// stops before its request.
TEST_F(PollStatusTest, ReadPipeClosedSendsOnlyTheEwuCommand) {
    CloseHandle(port.readHandle);
    port.readHandle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(Poll(20000), kQueryPipeNotOpen);
    EXPECT_THAT(printer.frames, ElementsAre(kEwuCommand));
}

struct MidPollFailureCase {
    const char* name;
    std::function<void(PollStatusTest&)> arrange;
    std::int32_t result;
};

class MidPollFailureTest : public PollStatusTest,
                           public ::testing::WithParamInterface<MidPollFailureCase> {};

// Each row lets the first query end busy and makes the second fail. Where a ready reply stands
// third in the list, a poll that went on after the failure would return kPollReady.
TEST_P(MidPollFailureTest, EndsThePollAtOnce) {
    GetParam().arrange(*this);
    EXPECT_EQ(Poll(20000), GetParam().result);
    EXPECT_EQ(StatusRequests(), 2u) << "no request after the failing one";
    EXPECT_EQ(clock.sleeps.back(), kStatusReplyDelayMs) << "no pause after it";
}

Bytes WithoutMagic() {
    Bytes reply = ReadyReply();
    // Changes one byte of the magic and keeps the length, so the reply fails on its content and
    // not as a short transfer.
    reply[3] = '1';
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MidPollFailureTest,
    ::testing::Values(
        MidPollFailureCase{
            "ReplyWithoutMagic",
            [](auto& test) {
                test.printer.Answer(kStatusRequest, {BusyReply(), WithoutMagic(), ReadyReply()});
            },
            kQueryBadReply},
        MidPollFailureCase{
            "ShortReply",
            [](auto& test) {
                Bytes shortReply = BusyReply();
                shortReply.pop_back();
                test.printer.Answer(kStatusRequest, {BusyReply(), shortReply, ReadyReply()});
            },
            kQueryTransferFailed},
        MidPollFailureCase{"ReadFails",
                           [](auto& test) {
                               test.printer.Answer(kStatusRequest, {BusyReply()});
                               // Armed only when the second request arrives, after the first reply
                               // has been read. Set before the poll, it would hit the first read
                               // instead.
                               test.OnStatusRequest(2, [&test] { test.printer.FailNextRead(); });
                           },
                           kQueryTransferFailed}),
    named_rows::RowName{});

TEST_F(PollStatusTest, ARequestWriteFailingMidPollEndsItWithoutReadingAReply) {
    printer.Answer(kStatusRequest, {BusyReply()});
    // Set while the first request is being received, so the next write, the second request, is the
    // one that fails. The printer does not count that one, which leaves one request and one read.
    OnStatusRequest(1, [this] { printer.FailNextWrite(); });
    EXPECT_EQ(Poll(20000), kQueryTransferFailed);
    EXPECT_EQ(StatusRequests(), 1u);
    EXPECT_EQ(usb.LogLines("read").size(), 1u);
    EXPECT_THAT(clock.sleeps, ElementsAre(50, 500)) << "no wait for a reply to a failed request";
}

}  // namespace
