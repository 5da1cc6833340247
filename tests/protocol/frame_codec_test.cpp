// Decoding the two replies and encoding the data frame, as pure functions over bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "protocol/frame_codec.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"

using ::testing::Each;
using ::testing::ElementsAreArray;
using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// Fills the names with a value that is neither zero nor in the replies, so that a byte the decoder
// did not write, or did not clear, shows up.
LutVersionRecord PreparedRecord() {
    LutVersionRecord record;
    std::memset(record.names, 'x', sizeof record.names);
    return record;
}

bool AllZero(const LutVersionRecord& record) {
    // Looks at every byte of the record, not only at the names up to their first zero.
    const auto* bytes = reinterpret_cast<const BYTE*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](BYTE b) { return b == 0; });
}

bool SameBytes(const LutVersionRecord& a, const LutVersionRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each name fills its eight bytes, so the reply holds no zero to end it; the end has to come from
// the ninth byte of the field.
const std::vector<std::string> kFifteenNames = {
    "NAME0000", "NAME0001", "NAME0002", "NAME0003", "NAME0004", "NAME0005", "NAME0006", "NAME0007",
    "NAME0008", "NAME0009", "NAME0010", "NAME0011", "NAME0012", "NAME0013", "NAME0014"};

// ---- version reply ----

TEST(VersionReplyDecode, TakesTheFifteenNamesInSegmentOrder) {
    LutVersionRecord record = PreparedRecord();
    ASSERT_TRUE(DecodeVersionReply(VersionReply(kFifteenNames), record));
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(record.Name(i), kFifteenNames[i]) << "field " << i;
        EXPECT_EQ(record.names[i][8], '\0') << "the ninth byte of field " << i;
    }
}

// One byte of an otherwise good reply, given by its offset among the first four, and the wrong
// value to put there.
struct MagicCase {
    const char* name;
    std::size_t offset;
    BYTE value;
};

class WrongMagicTest : public ::testing::TestWithParam<MagicCase> {};

// A reply of the right length with a wrong magic clears the record, while one of the wrong length
// leaves it untouched, as a later test shows. Callers must not count on the old names after every
// failure.
TEST_P(WrongMagicTest, VersionReplyFailsAndLeavesTheRecordAllZero) {
    Bytes reply = VersionReply(kFifteenNames);
    reply[GetParam().offset] = GetParam().value;
    LutVersionRecord record = PreparedRecord();
    EXPECT_FALSE(DecodeVersionReply(reply, record));
    EXPECT_TRUE(AllZero(record));
}

TEST_P(WrongMagicTest, StatusReplyFails) {
    // The pairs are an offset and the value to put there; the rest of the reply stays valid, with
    // its busy byte set.
    Bytes reply = StatusReply({{18, 1}});
    reply[GetParam().offset] = GetParam().value;
    EXPECT_FALSE(DecodeStatusReply(reply).has_value());
}

// Each magic byte replaced by a neighbour's value, by zero and by its own complement.
INSTANTIATE_TEST_SUITE_P(
    EachByte, WrongMagicTest,
    ::testing::Values(MagicCase{"Byte0Is00", 0, 0x00}, MagicCase{"Byte0Is1B", 0, 0x1B},
                      MagicCase{"Byte0IsE5", 0, 0xE5}, MagicCase{"Byte1Is00", 1, 0x00},
                      MagicCase{"Byte1Is67", 1, 0x67}, MagicCase{"Byte2Is00", 2, 0x00},
                      MagicCase{"Byte2Is64", 2, 0x64}, MagicCase{"Byte3Is00", 3, 0x00},
                      MagicCase{"Byte3Is31", 3, 0x31}, MagicCase{"Byte3IsCF", 3, 0xCF}),
    named_rows::RowName{});

// A zero byte at position k of every name (k = 8: none) cuts each name to k characters.
class NameLengthTest : public ::testing::TestWithParam<std::size_t> {};

// With the zero at position 2, field 0 arrives as "AB", a zero and then "DEFGH", and its name must
// read "AB". At position 0 the name is empty.
TEST_P(NameLengthTest, NameEndsAtItsFirstZeroByte) {
    const std::size_t zeroAt = GetParam();
    // Starts from a good magic and no names. After the four magic bytes, field i begins at 4 + 8 *
    // i, so field 14 begins at 116 and the reply ends at 124.
    Bytes reply = VersionReply({});
    for (std::size_t i = 0; i < 15; ++i) {
        for (std::size_t k = 0; k < 8; ++k) {
            // Distinct non-zero bytes per field and position, the bytes past the zero too.
            reply[4 + 8 * i + k] = static_cast<BYTE>(k == zeroAt ? 0 : 'A' + i + k);
        }
    }
    LutVersionRecord record = PreparedRecord();
    ASSERT_TRUE(DecodeVersionReply(reply, record));
    for (std::size_t i = 0; i < 15; ++i) {
        std::string expected;
        for (std::size_t k = 0; k < zeroAt; ++k) {
            expected += static_cast<char>('A' + i + k);
        }
        EXPECT_EQ(record.Name(static_cast<int>(i)), expected) << "field " << i;
        // Shortening happens when the name is read, not when it is stored: the bytes behind the
        // zero are still in the record.
        EXPECT_EQ(0, std::memcmp(record.names[i], &reply[4 + 8 * i], 8))
            << "field " << i << " holds its eight reply bytes as they came";
        EXPECT_EQ(record.names[i][8], '\0');
    }
}

// The end of the range is not included, so the positions run from 0 to 8.
INSTANTIATE_TEST_SUITE_P(ZeroAtEachPosition, NameLengthTest, ::testing::Range<std::size_t>(0, 9));

TEST(VersionReplyDecode, NamesAreNeitherTrimmedNorValidated) {
    // Spaces at both ends, a control character and bytes outside ASCII must all come through.
    // Fields without a name given here read as empty.
    Bytes reply = VersionReply({" a\x01\xff b ", "\x7f"});
    LutVersionRecord record;
    ASSERT_TRUE(DecodeVersionReply(reply, record));
    EXPECT_EQ(record.Name(0), " a\x01\xff b ");
    EXPECT_EQ(record.Name(1), "\x7f");
    EXPECT_EQ(record.Name(2), "");
}

TEST(VersionReplyDecode, AReplyOfAnyOtherLengthLeavesTheRecordAsItWas) {
    // The right length is 124: here are its two neighbours, its double, the magic alone and
    // nothing at all. Except for the empty one, each still begins with a good magic, so the length
    // alone has to refuse it.
    for (std::size_t length : {0u, 4u, 123u, 125u, 248u}) {
        Bytes reply = VersionReply(kFifteenNames);
        reply.resize(length, 'N');
        LutVersionRecord record = PreparedRecord();
        EXPECT_FALSE(DecodeVersionReply(reply, record)) << length;
        EXPECT_TRUE(SameBytes(record, PreparedRecord())) << length;
    }
}

// ---- status reply ----

struct StatusCase {
    // The reply and the four values it must decode to; menu and busy are expected as 0 or 1,
    // whatever non-zero byte was sent.
    const char* name;
    Bytes reply;
    std::int32_t error;
    std::uint16_t printing;
    std::int32_t menu;
    std::int32_t busy;
};

class StatusDecodeTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusDecodeTest, DecodesTheFourValues) {
    const StatusCase& row = GetParam();
    const auto status = DecodeStatusReply(row.reply);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->error, row.error);
    EXPECT_EQ(status->printing, row.printing);
    EXPECT_EQ(status->menu, row.menu);
    EXPECT_EQ(status->busy, row.busy);
}

Bytes WithUninterpretedBytes(BYTE value) {
    Bytes reply = StatusReply();
    // These nine bytes lie between the error in bytes 4 and 5 and the printing value in 15 and 16,
    // and must not affect any result.
    for (std::size_t offset = 6; offset <= 14; ++offset) {
        reply[offset] = value;
    }
    return reply;
}

// Two-byte values come with the high byte first: 0x02 and 0x03 give 0x0203. The error is read
// without a sign, so two bytes of 0xFF are 65535 and not -1. Most rows set a single value and
// expect the others to stay zero, which catches a byte read into the wrong field.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusDecodeTest,
    ::testing::Values(
        StatusCase{"AllZero", StatusReply(), 0, 0, 0, 0},
        StatusCase{"ErrorHighByteFirst", StatusReply({{4, 0x01}}), 256, 0, 0, 0},
        StatusCase{"ErrorLowByte", StatusReply({{5, 0x01}}), 1, 0, 0, 0},
        StatusCase{"ErrorLargest", StatusReply({{4, 0xFF}, {5, 0xFF}}), 65535, 0, 0, 0},
        StatusCase{"PrintingFromByte16Alone", StatusReply({{16, 0x01}}), 0, 1, 0, 0},
        StatusCase{"PrintingHighByte", StatusReply({{15, 0x02}, {16, 0x03}}), 0, 0x0203, 0, 0},
        StatusCase{"Menu0x80", StatusReply({{17, 0x80}}), 0, 0, 1, 0},
        StatusCase{"Busy0x01", StatusReply({{18, 0x01}}), 0, 0, 0, 1},
        StatusCase{"Busy0xFF", StatusReply({{18, 0xFF}}), 0, 0, 0, 1},
        StatusCase{"UninterpretedBytesAllOnes", WithUninterpretedBytes(0xFF), 0, 0, 0, 0},
        StatusCase{"UninterpretedBytesAroundValues",
                   [] {
                       // Filler next to real values: byte 5 makes the error 7, byte 15 is the high
                       // byte and makes printing 256, and byte 17 sets the menu.
                       Bytes reply = WithUninterpretedBytes(0x5A);
                       reply[5] = 7;
                       reply[15] = 1;
                       reply[17] = 1;
                       return reply;
                   }(),
                   7, 256, 1, 0}),
    named_rows::RowName{});

TEST(StatusReplyDecode, AReplyOfAnyOtherLengthIsRefused) {
    // The length must be 19; 18 would cut off the busy byte, and 20 has one byte too many.
    for (std::size_t length : {0u, 4u, 18u, 20u}) {
        Bytes reply = StatusReply({{18, 1}});
        reply.resize(length, 0);
        EXPECT_FALSE(DecodeStatusReply(reply).has_value()) << length;
    }
}

// ---- data frame ----

Bytes Header(BYTE code) {
    // Builds the expected header by hand, apart from the encoder: five fixed bytes, the segment's
    // code at offset 5 and zeros up to 512.
    Bytes header(512, 0);
    const BYTE prefix[] = {0x1B, 0x53, 0x54, 0x31, 0x01};
    std::copy(std::begin(prefix), std::end(prefix), header.begin());
    header[5] = code;
    return header;
}

TEST(DataFrameEncode, ASegmentOfLengthZeroIsTheHeaderAlone) {
    // The filler is not zero, so a header byte that the encoder forgot to clear would differ from
    // the expected one.
    Bytes frame(DataFrameLength(0), 0xEE);
    ASSERT_EQ(frame.size(), 512u);
    ASSERT_TRUE(EncodeDataFrame(frame, 0x12, {}));
    EXPECT_EQ(frame, Header(0x12));
}

TEST(DataFrameEncode, TheSegmentFollowsTheHeaderUnchanged) {
    Bytes segment(1552);
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a segment
        // copied a few bytes off would not match.
        segment[i] = static_cast<BYTE>(i * 7 + 1);
    }
    Bytes frame(DataFrameLength(segment.size()), 0xEE);
    // 512 bytes of header and 1552 of segment.
    ASSERT_EQ(frame.size(), 2064u);
    ASSERT_TRUE(EncodeDataFrame(frame, 0x07, segment));
    Bytes expected = Header(0x07);
    expected.insert(expected.end(), segment.begin(), segment.end());
    EXPECT_EQ(frame, expected);
}

TEST(DataFrameEncode, AFrameOfTheWrongSizeIsLeftAlone) {
    const Bytes segment(800, 0x11);
    // The right size is 512 + 800 = 1312. Tried are one byte less, one more, the segment without a
    // header, and an empty frame.
    for (std::size_t length : {0u, 800u, 1311u, 1313u}) {
        Bytes frame(length, 0xEE);
        EXPECT_FALSE(EncodeDataFrame(frame, 0, segment)) << length;
        // The size has to be checked before the first byte is written, or a refused frame would be
        // left half filled.
        EXPECT_THAT(frame, Each(0xEE)) << length;
    }
}

}  // namespace
