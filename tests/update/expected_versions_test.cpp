// The expected versions: which name each segment must report, which code it is sent with,
// and when a printer's record counts as up to date.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/lut_test_names.h"
#include "tests/support/named_rows.h"
#include "tests/support/recording_host.h"
#include "update/lut_update.h"
#include "update/lut_version_table.h"

namespace {

using named_rows::PrintTo;

// The update with its table filled, as when the window has opened.
class WithVersionTable {
  protected:
    // The body runs after both members are built. host has to stay declared before update, which
    // takes it in its constructor.
    WithVersionTable() { update.Initialise(); }
    RecordingHost host;
    CLutUpdate update{host};
};

struct NameRow {
    const char* name;
    UINT index;
    const char* expected;
};

// WithVersionTable is not itself a GoogleTest fixture, so it can be joined to TestWithParam here
// and to Test further down without a second Test base.
class ExpectedName : public WithVersionTable, public ::testing::TestWithParam<NameRow> {};

struct CodeRow {
    const char* name;
    UINT index;
    BYTE code;
};

class SegmentCodeOf : public WithVersionTable, public ::testing::TestWithParam<CodeRow> {};

}  // namespace

TEST_P(ExpectedName, IsTheTableNameOrEmpty) {
    EXPECT_EQ(update.GetExpectedName(GetParam().index), GetParam().expected);
}

// Indexes 1 and 8 answer with an empty string although the table holds names for them; 15 is the
// first index past the segments.
INSTANTIATE_TEST_SUITE_P(
    Segments, ExpectedName,
    ::testing::Values(NameRow{"Index0", 0, "SLTA7180"}, NameRow{"Index1NeverHandedOut", 1, ""},
                      NameRow{"Index2", 2, "SLTBX272"}, NameRow{"Index3", 3, "SLTB7183"},
                      NameRow{"Index4", 4, "SLTB7184"}, NameRow{"Index5", 5, "SLTB7185"},
                      NameRow{"Index6", 6, "SLTBX276"}, NameRow{"Index7", 7, "SLTBX277"},
                      NameRow{"Index8NeverHandedOut", 8, ""}, NameRow{"Index9", 9, "SLTCX272"},
                      NameRow{"Index10", 10, "SLTC7183"}, NameRow{"Index11", 11, "SLTC7184"},
                      NameRow{"Index12", 12, "SLTC7185"}, NameRow{"Index13", 13, "SLTCX276"},
                      NameRow{"Index14", 14, "SLTCX277"}, NameRow{"Index15", 15, ""},
                      NameRow{"Index22", 22, ""},
                      NameRow{"HugeIndex", std::numeric_limits<UINT>::max(), ""}),
    named_rows::RowName{});

TEST_P(SegmentCodeOf, IsTheFrameCode) {
    EXPECT_EQ(update.SegmentCode(GetParam().index), GetParam().code);
}

// Up to 7 the code is the index; from 8 to 14 it is the index plus 9, so 8 gives 17, or 0x11.
// Beyond that it is 0xFF. Adding 9 to the huge index would wrap round to 8, so it shows that the
// range is checked.
INSTANTIATE_TEST_SUITE_P(
    Segments, SegmentCodeOf,
    ::testing::Values(CodeRow{"Index0", 0, 0x00}, CodeRow{"Index1", 1, 0x01},
                      CodeRow{"Index5", 5, 0x05}, CodeRow{"Index7", 7, 0x07},
                      CodeRow{"Index8", 8, 0x11}, CodeRow{"Index9", 9, 0x12},
                      CodeRow{"Index13", 13, 0x16}, CodeRow{"Index14", 14, 0x17},
                      CodeRow{"Index15", 15, 0xFF}, CodeRow{"Index246", 246, 0xFF},
                      CodeRow{"HugeIndex", std::numeric_limits<UINT>::max(), 0xFF}),
    named_rows::RowName{});

namespace {

// The segments whose names decide; 1 and 8 are left out, the two that GetExpectedName answers with
// an empty string.
constexpr int kCompared[] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};

// A record as a printer that holds the whole package reports it.
class UpToDate : public WithVersionTable, public ::testing::Test {
  protected:
    UpToDate() {
        for (int i = 0; i < kLutSegmentCount; ++i) {
            Put(i, kPackageNames[i]);
        }
    }

    void Put(int index, const char* name) {
        // Clears the whole field first: writing SLTA718 over SLTA7180 would otherwise leave the
        // old last 0 in place and the name unchanged. name has to fit the field, since its length
        // is not checked.
        std::memset(record.names[index], 0, sizeof record.names[index]);
        std::memcpy(record.names[index], name, std::strlen(name));
    }

    LutVersionRecord record;
};

}  // namespace

TEST_F(UpToDate, AllThirteenComparedNamesEqualMeansUpToDate) {
    EXPECT_TRUE(update.IsUpToDate(record));
}

TEST_F(UpToDate, FieldsOneAndEightDoNotMatter) {
    Put(1, "");
    Put(8, "");
    EXPECT_TRUE(update.IsUpToDate(record));
    Put(1, "XXXXXXXX");
    Put(8, "sltcx271");
    EXPECT_TRUE(update.IsUpToDate(record));
}

TEST_F(UpToDate, AllZerosIsNotUpToDate) {
    EXPECT_FALSE(update.IsUpToDate(LutVersionRecord{}));
}

// Spoils one field at a time while the other compared ones stay right, so a false answer can only
// come from that field.
TEST_F(UpToDate, EachComparedFieldCounts) {
    for (int index : kCompared) {
        SCOPED_TRACE("field " + std::to_string(index));
        const std::string name = kPackageNames[index];

        std::string lowered = name;
        lowered[2] = static_cast<char>(std::tolower(lowered[2]));
        Put(index, lowered.c_str());
        EXPECT_FALSE(update.IsUpToDate(record)) << "one letter's case";

        Put(index, name.substr(0, 7).c_str());
        EXPECT_FALSE(update.IsUpToDate(record)) << "one character shorter";

        Put(index, "");
        EXPECT_FALSE(update.IsUpToDate(record)) << "empty";

        Put(index, name.c_str());
        // Character 8 lies just past the eight of the name, so a comparison of the first eight
        // alone would miss it.
        record.names[index][8] = '0';
        EXPECT_FALSE(update.IsUpToDate(record)) << "one character longer";

        // Restores the field. If that failed, the checks on the next field would pass for the
        // wrong reason, hence an assertion that ends the test.
        Put(index, name.c_str());
        ASSERT_TRUE(update.IsUpToDate(record));
    }
}

TEST(LutVersionTable, InitGivesTheNamesAndLimits) {
    CLutVersionTable table;
    EXPECT_TRUE(table.Init());
    for (int i = 0; i < kLutSegmentCount; ++i) {
        EXPECT_EQ(table.names[i], kPackageNames[i]) << "index " << i;
    }
    EXPECT_EQ(table.statusWaitSec, 20);
    EXPECT_EQ(table.transferBudgetSec, 180);
}

// Position k is index k in the first group and index 7 + k in the second, so position 7 there is
// index 14. Valid positions run from 1 to 7.
TEST(LutVersionTable, HandsOutNamesByGroupPosition) {
    CLutVersionTable table;
    table.Init();
    EXPECT_EQ(table.GetFirstName(), "SLTA7180");
    for (std::uint32_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(table.GetFirstGroupName(k), kPackageNames[k]) << "position " << k;
        EXPECT_EQ(table.GetSecondGroupName(k), kPackageNames[7 + k]) << "position " << k;
    }
    // Without a range check these would land on real names: 8 in the first group on index 8, 0 in
    // the second on index 7, and 0xFFFFFFFF plus 7 wraps round to 6.
    for (std::uint32_t k : {0u, 8u, 15u, 0xFFFFFFFFu}) {
        EXPECT_EQ(table.GetFirstGroupName(k), "") << "position " << k;
        EXPECT_EQ(table.GetSecondGroupName(k), "") << "position " << k;
    }
}
