// The printer without its sockets: the state it reports, what data frames do to it, and
// which frames each fault hits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulator/options.h"
#include "emulator/printer.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"

using namespace emulator;
using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// Tests turn raw frame bytes into parsed frames through Take, hand them to a Printer and check the
// Outcome: an optional reply, a line of text, a delay and flags for leaving or dropping
// connections. The printer keeps its versions, busy count and frame counts from one call to the
// next, so the order of the Take calls within a test is part of what it checks. A data frame
// brings no reply, so its effect is read back with a later version request. The parameterized
// suite sends one fixed series of five requests under different fault settings and sorts each
// reply into a kind.
Outcome Take(Printer& printer, const Bytes& frame) {
    return printer.Take(ParseFrame(frame));
}

std::vector<std::uint8_t> StatusOf(Printer& printer) {
    const Outcome outcome = Take(printer, kStatusRequest);
    // A function that returns a value cannot use ASSERT, so a missing reply is recorded as a
    // failure here and the caller gets an empty vector.
    EXPECT_TRUE(outcome.reply.has_value());
    return outcome.reply.value_or(Bytes{});
}

TEST(Printer, ReportsItsStartingVersions) {
    // A default PrinterSetup holds the older names; the second half of the test replaces them
    // through setup.versions.
    Printer older(PrinterSetup{}, Faults{});
    EXPECT_EQ(NameInVersionReply(*Take(older, kVersionRequest).reply, 0), "SLTA7170");

    PrinterSetup setup;
    setup.versions = CurrentVersions();
    Printer current(setup, Faults{});
    const Bytes reply = *Take(current, kVersionRequest).reply;
    // The position in this list is the segment number that the other tests use: SLTA7180 is
    // segment 0, SLTB7183 is 3 and SLTC7183 is 10.
    const std::vector<std::string> expected = {"SLTA7180", "SLTBX271", "SLTBX272", "SLTB7183",
                                               "SLTB7184", "SLTB7185", "SLTBX276", "SLTBX277",
                                               "SLTCX271", "SLTCX272", "SLTC7183", "SLTC7184",
                                               "SLTC7185", "SLTCX276", "SLTCX277"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(NameInVersionReply(reply, i), expected[i]) << "segment " << i;
    }
}

// The tests that send a current name to a printer with older ones rely on this: if both names of a
// segment were equal, a version reply could not show whether the data frame was applied.
TEST(Printer, EveryOlderVersionDiffersFromTheCurrentOne) {
    const VersionNames older = OlderVersions();
    const VersionNames current = CurrentVersions();
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        EXPECT_NE(older[i], current[i]) << "segment " << i;
    }
}

TEST(Printer, DataFrameSetsTheVersionOfItsSegmentOnly) {
    Printer printer(PrinterSetup{}, Faults{});
    // The first argument is not the segment number itself: 0x13 selects segment 10, while 0x03
    // selects segment 3 in the failing frame test below.
    const Outcome outcome = Take(printer, DataFrameWithName(0x13, 1552, "SLTC7183"));
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_NE(outcome.line.find("segment 10"), std::string::npos) << outcome.line;
    const Bytes reply = *Take(printer, kVersionRequest).reply;
    EXPECT_EQ(NameInVersionReply(reply, 10), "SLTC7183");
    // Segment 11 is the next one in the reply, and segment 3 is the one that 0x03 selects, so a
    // write one place too far or a lookup that lost the high digit of 0x13 would show here.
    EXPECT_EQ(NameInVersionReply(reply, 11), "SLTC7174");
    EXPECT_EQ(NameInVersionReply(reply, 3), "SLTB7173");
}

TEST(Printer, IgnoredFramesChangeNothing) {
    // The faults come from the real option parser, so this also checks that the switch reaches the
    // printer.
    const CommandLine line = ParseCommandLine(std::vector<std::string>{"--ignore-frames"});
    ASSERT_EQ(line.error, "");
    Printer printer(PrinterSetup{}, line.options.faults);
    const Outcome first = Take(printer, DataFrameWithName(0x00, 800, "SLTA7180"));
    EXPECT_EQ(first.line.find("version now"), std::string::npos) << first.line;
    // A second frame for another segment shows that the fault does not end with the first data
    // frame, as a failing frame's does.
    Take(printer, DataFrameWithName(0x01, 1552, "SLTBX271"));
    const Bytes reply = *Take(printer, kVersionRequest).reply;
    EXPECT_EQ(NameInVersionReply(reply, 0), "SLTA7170");
    EXPECT_EQ(NameInVersionReply(reply, 1), "SLTBX261") << "every data frame is ignored";
}

TEST(Printer, FramesNotUnderstoodChangeNothingAndGetNoReply) {
    Printer printer(PrinterSetup{}, Faults{});
    const Outcome outcome = Take(printer, DataFrameWithName(0x08, 1552, "SLTB7188"));
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_NE(outcome.line.find("not understood"), std::string::npos);
    // Comparing the whole encoded reply covers all segments at once, whichever one a misread 0x08
    // might have changed.
    EXPECT_EQ(*Take(printer, kVersionRequest).reply, EncodeVersionReply(OlderVersions()));
}

TEST(Printer, StatusCarriesTheStateItWasGiven) {
    PrinterSetup setup;
    setup.error = 0x0100;
    setup.printing = 1;
    setup.menu = true;
    Printer printer(setup, Faults{});
    // Both sides go through the same encoder, so this checks that the setup's values reach the
    // reply, not how the bytes are laid out. The last value is false because no busy queries were
    // set.
    EXPECT_EQ(StatusOf(printer), EncodeStatusReply(StatusValues{0x0100, 1, true, false}));
}

TEST(Printer, BusyForTheFirstQueriesOnly) {
    PrinterSetup setup;
    // Byte 18 of a status reply is the busy flag. With 2, the first two status requests answer 1
    // and later ones 0; the EWU command and the version request in between use up none of the two.
    setup.busyQueries = 2;
    Printer printer(setup, Faults{});
    // Other frames between the queries do not count.
    Take(printer, kEwuCommand);
    EXPECT_EQ(StatusOf(printer)[18], 1);
    Take(printer, kVersionRequest);
    EXPECT_EQ(StatusOf(printer)[18], 1);
    EXPECT_EQ(StatusOf(printer)[18], 0);
    EXPECT_EQ(StatusOf(printer)[18], 0);
}

// ---- faults ----

enum class Reply { Good, None, BadMagic, Short };

// Sorts a reply by its first departure from a good one. The length is compared before byte 3 is
// read, so a truncated reply is never indexed, and a reply with both faults counts as Short. Any
// length other than goodLength gives Short, even a longer one.
Reply ReplyKind(const Outcome& outcome, std::size_t goodLength) {
    if (!outcome.reply) {
        return Reply::None;
    }
    if (outcome.reply->size() != goodLength) {
        return Reply::Short;
    }
    return (*outcome.reply)[3] == 0x30 ? Reply::Good : Reply::BadMagic;
}

struct ReplyFaultCase {
    const char* name;
    // Changes a default Faults before the printer is built from it, so each row states only what
    // differs from a printer without faults.
    std::function<void(Faults&)> fault;
    // The replies to: version, status, version, status, version.
    std::vector<Reply> expected;
};

class ReplyFaults : public ::testing::TestWithParam<ReplyFaultCase> {};

TEST_P(ReplyFaults, HitTheSelectedRequestAndEveryLaterOneOfItsKind) {
    Faults faults;
    GetParam().fault(faults);
    Printer printer(PrinterSetup{}, faults);
    std::vector<Reply> replies;
    for (int i = 0; i < 5; ++i) {
        // Even turns are version requests and odd turns status requests, so the five frames hold
        // three of the first kind and two of the second.
        const bool version = i % 2 == 0;
        const Outcome outcome = Take(printer, version ? kVersionRequest : kStatusRequest);
        // A version reply has 124 bytes, 4 of magic and 15 names of 8 bytes each; a status reply
        // has 19.
        replies.push_back(ReplyKind(outcome, version ? 124 : 19));
    }
    EXPECT_EQ(replies, GetParam().expected);
}

using R = Reply;
// The number in a FrameSelector counts from 1 and counts only frames of its own kind. A reply
// fault stays on from that frame, so each row shows good replies up to the selected request and
// spoilt ones of that kind after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyFaults,
    ::testing::Values(
        ReplyFaultCase{"None", [](Faults&) {}, {R::Good, R::Good, R::Good, R::Good, R::Good}},
        ReplyFaultCase{"NoVersionReply",
                       [](Faults& f) {
                           f[Fault::NoReply] = FrameSelector{FrameKind::Version, 1};
                       },
                       {R::None, R::Good, R::None, R::Good, R::None}},
        ReplyFaultCase{"NoVersionReplyFromTheSecond",
                       [](Faults& f) {
                           // The second version request is the third frame of the series, so the
                           // first spoilt place is index 2.
                           f[Fault::NoReply] = FrameSelector{FrameKind::Version, 2};
                       },
                       {R::Good, R::Good, R::None, R::Good, R::None}},
        ReplyFaultCase{"BadStatusMagic",
                       [](Faults& f) {
                           f[Fault::BadMagic] = FrameSelector{FrameKind::Status, 1};
                       },
                       {R::Good, R::BadMagic, R::Good, R::BadMagic, R::Good}},
        ReplyFaultCase{"ShortVersionReplyFromTheSecond",
                       [](Faults& f) {
                           f[Fault::ShortReply] = FrameSelector{FrameKind::Version, 2};
                       },
                       {R::Good, R::Good, R::Short, R::Good, R::Short}},
        ReplyFaultCase{"AnyFromTheFourthFrame",
                       [](Faults& f) {
                           // Any counts both kinds together: the fourth frame is a status request,
                           // and the version request after it loses its reply too.
                           f[Fault::NoReply] = FrameSelector{FrameKind::Any, 4};
                       },
                       {R::Good, R::Good, R::Good, R::None, R::None}}),
    named_rows::RowName{});

TEST(Printer, FailingFrameDropsTheConnectionsAndIsNotHandled) {
    Faults faults;
    // Unlike the reply faults, this one hits a single frame: the second data frame fails, and the
    // third is applied as usual.
    faults[Fault::FailFrame] = FrameSelector{FrameKind::Data, 2};
    Printer printer(PrinterSetup{}, faults);
    EXPECT_FALSE(Take(printer, DataFrameWithName(0x00, 800, "SLTA7180")).dropConnections);
    const Outcome failing = Take(printer, DataFrameWithName(0x02, 1552, "SLTBX272"));
    EXPECT_TRUE(failing.dropConnections);
    EXPECT_NE(failing.line.find("failed on purpose"), std::string::npos) << failing.line;
    EXPECT_EQ(failing.line.find("version now"), std::string::npos) << failing.line;
    EXPECT_FALSE(Take(printer, DataFrameWithName(0x03, 1552, "SLTB7183")).dropConnections)
        << "only the selected frame fails";
    const Bytes reply = *Take(printer, kVersionRequest).reply;
    EXPECT_EQ(NameInVersionReply(reply, 0), "SLTA7180");
    EXPECT_EQ(NameInVersionReply(reply, 2), "SLTBX262") << "the failing frame changed nothing";
    EXPECT_EQ(NameInVersionReply(reply, 3), "SLTB7183");
}

// A failing request has no reply for the reply faults to spoil; the next one is spoilt.
TEST(Printer, FailingRequestGetsNoReply) {
    Faults faults;
    faults[Fault::FailFrame] = FrameSelector{FrameKind::Version, 1};
    // Both faults select the same request. The failure wins there, and since a reply fault also
    // covers later requests of its kind, the second version request shows the bad magic.
    faults[Fault::BadMagic] = FrameSelector{FrameKind::Version, 1};
    Printer printer(PrinterSetup{}, faults);
    const Outcome outcome = Take(printer, kVersionRequest);
    EXPECT_TRUE(outcome.dropConnections);
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_EQ(outcome.line.find("wrong magic"), std::string::npos) << outcome.line;
    const Outcome next = Take(printer, kVersionRequest);
    ASSERT_TRUE(next.reply.has_value());
    EXPECT_EQ(ReplyKind(next, 124), Reply::BadMagic);
    EXPECT_NE(next.line.find("wrong magic"), std::string::npos) << next.line;
}

TEST(Printer, SlowAndLeavingFramesAreTheSelectedOnesOnly) {
    Faults faults;
    // The two selectors count separately over the frames version, EWU, EWU, version: Any 2 is the
    // first EWU command, and Version 2 is the fourth frame.
    faults[Fault::SlowFrame] = FrameSelector{FrameKind::Any, 2};
    faults.slowDelay = std::chrono::milliseconds(250);
    faults[Fault::LeaveAfter] = FrameSelector{FrameKind::Version, 2};
    Printer printer(PrinterSetup{}, faults);
    const Outcome first = Take(printer, kVersionRequest);
    EXPECT_EQ(first.delay.count(), 0);
    EXPECT_FALSE(first.leave);
    const Outcome second = Take(printer, kEwuCommand);
    EXPECT_EQ(second.delay.count(), 250);
    EXPECT_NE(second.line.find("slow: handled after 250 ms"), std::string::npos) << second.line;
    const Outcome third = Take(printer, kEwuCommand);
    EXPECT_EQ(third.delay.count(), 0);
    EXPECT_FALSE(third.leave);
    const Outcome fourth = Take(printer, kVersionRequest);
    EXPECT_TRUE(fourth.leave);
    EXPECT_TRUE(fourth.reply.has_value()) << "the last frame is still answered";
}

TEST(Printer, DroppedPipeIsTheSelectedFramesOnlyAndItIsStillAnswered) {
    Faults faults;
    faults[Fault::DropPipe] = FrameSelector{FrameKind::Version, 1};
    Printer printer(PrinterSetup{}, faults);
    // A status request does not advance a Version selector, so the version request that follows is
    // still number 1.
    const Outcome status = Take(printer, kStatusRequest);
    EXPECT_FALSE(status.dropReceivingPipe);
    const Outcome version = Take(printer, kVersionRequest);
    EXPECT_TRUE(version.dropReceivingPipe);
    EXPECT_TRUE(version.reply.has_value());
    // Losing the receiving pipe is a separate outcome from losing the connections, and the version
    // request after it shows that it happens once.
    EXPECT_FALSE(version.dropConnections);
    EXPECT_FALSE(Take(printer, kVersionRequest).dropReceivingPipe);
}

TEST(Printer, NotUnderstoodFramesCountAmongAnyFrames) {
    Faults faults;
    // Neither one-byte frame below is understood, yet each advances the count, so the second one
    // meets the selector.
    faults[Fault::LeaveAfter] = FrameSelector{FrameKind::Any, 2};
    Printer printer(PrinterSetup{}, faults);
    EXPECT_FALSE(Take(printer, Bytes{0x00}).leave);
    EXPECT_TRUE(Take(printer, Bytes{0x01}).leave);
}

}  // namespace
