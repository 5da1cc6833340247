// The emulator's own code of the frames: which bytes it takes for which request, and the
// bytes of its replies.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulator/frames.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"

using namespace emulator;
using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// Checks the byte-level frame code by calling it directly, with no process or socket. ParseFrame
// turns the bytes of one frame into a Request variant, and KindOf flattens that to a short text so
// that accepted and refused frames fit one table. Most refused rows take a valid frame and spoil a
// single property with the small helpers, so each row points at one rule. The later tests look at
// what a parsed frame carries and at the exact offsets in the encoded replies.
std::string KindOf(const Request& request) {
    // One overload for each alternative and no generic fallback, so that a new kind of request
    // stops the build here until it is given a text.
    struct Kind {
        std::string operator()(const VersionRequest&) const { return "version"; }
        std::string operator()(const StatusRequest&) const { return "status"; }
        std::string operator()(const EwuCommand&) const { return "ewu"; }
        std::string operator()(const DataFrame& frame) const {
            // Reports the segment and not the code byte, so the rows also check the mapping: code
            // 0x12 has to come out as "data 9".
            return "data " + std::to_string(frame.segment);
        }
        std::string operator()(const NotUnderstood&) const { return "not understood"; }
    };
    return std::visit(Kind{}, request);
}

// The frame is taken by value, so the shared constants stay as they are. The offset must lie
// inside the frame, because the index is not checked.
Bytes With(Bytes frame, std::size_t offset, std::uint8_t value) {
    frame[offset] = value;
    return frame;
}

Bytes Append(Bytes frame, std::uint8_t value) {
    frame.push_back(value);
    return frame;
}

// Needs a frame that is not empty, as pop_back on an empty vector is undefined.
Bytes Shortened(Bytes frame) {
    frame.pop_back();
    return frame;
}

struct FrameCase {
    const char* name;
    Bytes frame;
    // The text that KindOf gives for the parsed frame, with the segment number in it for data
    // frames.
    std::string expected;
};

class ParseFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ParseFrameTest, DecodesExactlyTheFramesOfTheTables) {
    EXPECT_EQ(KindOf(ParseFrame(GetParam().frame)), GetParam().expected);
}

// Codes 0x00 to 0x07 are segments 0 to 7, and 0x11 to 0x17 are segments 8 to 14: 0x17 is 23, and
// 23 - 9 = 14. The rows with 0x08, 0x10 and 0x18 lie just outside these groups. Segment 0 takes
// 800 bytes and the others 1552, so a valid length under the wrong segment is refused. Offsets 6
// and 511 are the first and last of the header bytes that have to be zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseFrameTest,
    ::testing::Values(
        FrameCase{"VersionRequest", kVersionRequest, "version"},
        FrameCase{"StatusRequest", kStatusRequest, "status"},
        FrameCase{"EwuCommand", kEwuCommand, "ewu"},
        FrameCase{"DataFrameSegment0", DataFrameWithName(0x00, 800, "SLTA7180"), "data 0"},
        FrameCase{"DataFrameSegment7", DataFrameWithName(0x07, 1552, "SLTBX277"), "data 7"},
        FrameCase{"DataFrameSegment8", DataFrameWithName(0x11, 1552, "SLTCX271"), "data 8"},
        FrameCase{"DataFrameSegment9", DataFrameWithName(0x12, 1552, "SLTCX272"), "data 9"},
        FrameCase{"DataFrameSegment14", DataFrameWithName(0x17, 1552, "SLTCX277"), "data 14"},
        FrameCase{"VersionRequestWithByteMore", Append(kVersionRequest, 0), "not understood"},
        FrameCase{"VersionRequestCut", Shortened(kVersionRequest), "not understood"},
        FrameCase{"VersionRequestWrongCount", With(kVersionRequest, 4, 0x02), "not understood"},
        FrameCase{"VersionRequestWrongLast", With(kVersionRequest, 5, 0x8E), "not understood"},
        FrameCase{"StatusRequestWrongLast", With(kStatusRequest, 8, 0x1F), "not understood"},
        FrameCase{"StatusRequestCut", Shortened(kStatusRequest), "not understood"},
        FrameCase{"EwuInLowerCase", With(kEwuCommand, 3, 'u'), "not understood"},
        FrameCase{"EwuWithoutEsc", With(kEwuCommand, 0, 0x1C), "not understood"},
        FrameCase{"CodeBetweenTheGroups", DataFrameWithName(0x08, 1552, "X"), "not understood"},
        FrameCase{"CodeBeforeTheSecondGroup", DataFrameWithName(0x10, 1552, "X"), "not understood"},
        FrameCase{"CodeAfterTheSecondGroup", DataFrameWithName(0x18, 1552, "X"), "not understood"},
        FrameCase{"CodeFF", DataFrameWithName(0xFF, 1552, "X"), "not understood"},
        FrameCase{"DataFrameWrongVersionByte", With(DataFrameWithName(0x02, 1552, "X"), 4, 0x02),
                  "not understood"},
        FrameCase{"HeaderDirtyAtOffset6", With(DataFrameWithName(0x02, 1552, "X"), 6, 1),
                  "not understood"},
        FrameCase{"HeaderDirtyAtOffset511", With(DataFrameWithName(0x02, 1552, "X"), 511, 1),
                  "not understood"},
        FrameCase{"Segment0WithLongSegment", DataFrameWithName(0x00, 1552, "X"), "not understood"},
        FrameCase{"Segment1WithShortSegment", DataFrameWithName(0x01, 800, "X"), "not understood"},
        FrameCase{"SegmentOneByteShort", DataFrameWithName(0x05, 1551, "X"), "not understood"},
        FrameCase{"HeaderAlone", DataFrameWithName(0x05, 0, ""), "not understood"},
        FrameCase{"HeaderCut", Bytes{0x1B, 0x53, 0x54, 0x31, 0x01, 0x05}, "not understood"},
        FrameCase{"Empty", Bytes{}, "not understood"},
        FrameCase{"EscAlone", Bytes{0x1B}, "not understood"},
        FrameCase{"Text", Bytes{'h', 'e', 'l', 'l', 'o'}, "not understood"}),
    named_rows::RowName{});

TEST(ParseFrame, DataFrameCarriesTheNameFieldOfItsSegment) {
    // Kept in a variable because get_if returns a pointer into it, which must not outlive the
    // request. A null pointer means that another alternative was parsed.
    const Request request = ParseFrame(DataFrameWithName(0x12, 1552, "SLTCX272"));
    const auto* frame = std::get_if<DataFrame>(&request);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->code, 0x12);
    // Counts the data alone, without the 512 bytes of header before it.
    EXPECT_EQ(frame->payloadLength, 1552u);
    EXPECT_EQ(NameText(frame->name), "SLTCX272");
}

TEST(ParseFrame, NameFieldIsTheEightBytesBeforeTheLastEight) {
    Bytes frame = DataFrameWithName(0x00, 800, "SLTA7180");
    // Whatever the last eight bytes hold, they are not the name.
    for (std::size_t i = frame.size() - 8; i < frame.size(); ++i) {
        frame[i] = 'Z';
    }
    const Request request = ParseFrame(frame);
    ASSERT_NE(std::get_if<DataFrame>(&request), nullptr);
    EXPECT_EQ(NameText(std::get<DataFrame>(request).name), "SLTA7180");
}

TEST(ParseFrame, NotUnderstoodSaysWhatItSaw) {
    // Segment 1 needs 1552 bytes, so 800 are refused although that length is right for segment 0.
    const Request request = ParseFrame(DataFrameWithName(0x01, 800, "X"));
    const auto* refused = std::get_if<NotUnderstood>(&request);
    ASSERT_NE(refused, nullptr);
    // The length is that of the whole frame, header included: 512 + 800 = 1312.
    EXPECT_EQ(refused->length, 1312u);
    EXPECT_NE(refused->reason.find("segment 1 with 800 bytes"), std::string::npos)
        << refused->reason;
    // The first eight bytes in hex; the dots show that the frame goes on after them.
    EXPECT_EQ(refused->start, "1b 53 54 31 01 01 00 00 ...");
}

TEST(EncodeVersionReply, MagicThenTheFifteenNamesInOrder) {
    VersionNames names{};
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        // Names run from NAME10 to NAME24. Starting at 10 keeps each at six characters, so every
        // one has two zero bytes of padding.
        names[i] = NameFromText("NAME" + std::to_string(10 + i));
    }
    // A shorter name in the middle shows that padding keeps the names after it at their places.
    names[3] = NameFromText("ABC");
    const Bytes reply = EncodeVersionReply(names);
    ASSERT_EQ(reply.size(), 124u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 12),
              (Bytes{0xE4, 0x47, 0x44, 0x30, 'N', 'A', 'M', 'E', '1', '0', 0, 0}));
    EXPECT_EQ(NameInVersionReply(reply, 3), "ABC");
    // Name i starts at 4 + 8 * i, so name 3 fills offsets 28 to 35.
    EXPECT_EQ(Bytes(reply.begin() + 28, reply.begin() + 36), (Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0}));
    // The last name, number 14, starts at 4 + 112 = 116 and ends the reply at 124.
    EXPECT_EQ(Bytes(reply.begin() + 116, reply.end()), (Bytes{'N', 'A', 'M', 'E', '2', '4', 0, 0}));
}

TEST(EncodeStatusReply, ValuesAtTheirOffsetsHighByteFirst) {
    StatusValues status;
    // Every byte of the two numbers is different, so swapped bytes or swapped fields cannot pass
    // unnoticed.
    status.error = 0x0102;
    status.printing = 0x0304;
    status.menu = true;
    status.busy = true;
    const Bytes reply = EncodeStatusReply(status);
    ASSERT_EQ(reply.size(), 19u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0xE4, 0x47, 0x44, 0x30, 0x01, 0x02}));
    // From offset 15: two bytes for printing, then one each for menu and busy, which ends the 19
    // bytes.
    EXPECT_EQ(Bytes(reply.begin() + 15, reply.end()), (Bytes{0x03, 0x04, 0x01, 0x01}));

    // Default values describe a printer with nothing to report, so the same offsets all hold zero.
    const Bytes ready = EncodeStatusReply(StatusValues{});
    EXPECT_EQ(Bytes(ready.begin() + 4, ready.begin() + 6), (Bytes{0, 0}));
    EXPECT_EQ(Bytes(ready.begin() + 15, ready.end()), (Bytes{0, 0, 0, 0}));
}

TEST(SpoilMagic, ChangesOnlyTheLastByteOfTheMagic) {
    Bytes reply = EncodeStatusReply(StatusValues{});
    // Copied first, because SpoilMagic changes the reply in place.
    const Bytes original = reply;
    SpoilMagic(reply);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3),
              Bytes(original.begin(), original.begin() + 3));
    // Only the difference is asserted, so the value that replaces the byte may change without
    // breaking this test.
    EXPECT_NE(reply[3], original[3]);
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(original.begin() + 4, original.end()));
}

TEST(NameText, StopsAtZeroAndShowsWhatIsNotPrintable) {
    EXPECT_EQ(NameText(NameFromText("SLTA7180")), "SLTA7180");
    // The explicit length of 5 keeps the zero and "CD" in the string. Without it the string would
    // end at the zero, and stopping there would not be tested.
    EXPECT_EQ(NameText(NameFromText(std::string("AB\0CD", 5))), "AB");
    EXPECT_EQ(NameText(NameFromText("A\x01\xff")), "A\\x01\\xff");
    // A name field holds eight bytes, so the longer text is cut after "TOO-LONG".
    EXPECT_EQ(NameText(NameFromText("TOO-LONG-NAME")), "TOO-LONG");
}

}  // namespace
