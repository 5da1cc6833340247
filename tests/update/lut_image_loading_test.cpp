// Copying the LUT image out of the resources for one update, and releasing it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/resources.h"
#include "tests/support/named_rows.h"
#include "ui/lut_update_dlg.h"

namespace {

using named_rows::PrintTo;

// Image bytes that show where a copy came from.
std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    return bytes;
}

// The main window's update state with the resources replaced by one binary table.
class LutImageLoading : public ::testing::Test {
  protected:
    LutImageLoading() { window.versionTable.Init(); }

    // Runs LoadLutImage with these binaries in place of the program's.
    bool LoadFrom(std::span<const BinaryResource> binaries) {
        const ProgramResources resources{binaries, {}, {}, {}};
        ScopedResources scope(resources);
        return window.LoadLutImage();
    }

    bool LoadImageOfSize(std::size_t size) {
        source = Pattern(size);
        const BinaryResource binaries[] = {{"BINARY", 129, source.data(), source.size()}};
        return LoadFrom(binaries);
    }

    bool HoldsCopyOfSource() const {
        return window.lutImage != nullptr && window.lutImage.get() != source.data() &&
               std::equal(source.begin(), source.end(), window.lutImage.get());
    }

    void ExpectNothingHeld() const {
        EXPECT_EQ(window.lutImageSize, 0u);
        EXPECT_EQ(window.lutImage, nullptr);
        EXPECT_EQ(window.transferBudget, 0u);
    }

    CLutUpdateDlg window;
    std::vector<unsigned char> source;
};

}  // namespace

namespace {

struct ImageSizeRow {
    const char* name;
    std::size_t size;
    bool accepted;
};

class LutImageSize : public LutImageLoading, public ::testing::WithParamInterface<ImageSizeRow> {};

}  // namespace

// An image of the package size or larger is taken whole with the transfer's budget; a shorter
// one is refused without a budget but held, with its true size, until it is freed.
TEST_P(LutImageSize, IsCopiedWholeAndAcceptedFromThePackageSizeOn) {
    const ImageSizeRow& row = GetParam();
    EXPECT_EQ(LoadImageOfSize(row.size), row.accepted);
    EXPECT_EQ(window.lutImageSize, row.size);
    EXPECT_TRUE(HoldsCopyOfSource());
    EXPECT_EQ(window.transferBudget, row.accepted ? 180000u : 0u);

    for (int time = 0; time < 2; ++time) {
        window.FreeLutImage();
        EXPECT_EQ(window.lutImageSize, 0u);
        EXPECT_EQ(window.lutImage, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LutImageSize,
                         ::testing::Values(ImageSizeRow{"PackageSize", 22528, true},
                                           ImageSizeRow{"OneByteMore", 22529, true},
                                           ImageSizeRow{"OneByteShort", 22527, false}),
                         named_rows::RowName{});

TEST_F(LutImageLoading, EveryLoadStartsTheBudgetAfresh) {
    ASSERT_TRUE(LoadImageOfSize(22528));
    window.FreeLutImage();
    ASSERT_TRUE(LoadImageOfSize(22528));
    EXPECT_EQ(window.transferBudget, 180000u);
    window.FreeLutImage();
    EXPECT_FALSE(LoadImageOfSize(100));
    EXPECT_EQ(window.transferBudget, 0u);
}

TEST_F(LutImageLoading, LoadsTheProgramsOwnPackage) {
    ASSERT_TRUE(window.LoadLutImage());
    EXPECT_EQ(window.lutImageSize, 22528u);
    EXPECT_EQ(window.transferBudget, 180000u);
    const HRSRC embedded = FindResourceA(nullptr, 129, "BINARY");
    ASSERT_NE(embedded, nullptr);
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, embedded)));
    EXPECT_NE(window.lutImage.get(), bytes);
    EXPECT_TRUE(std::equal(bytes, bytes + 22528, window.lutImage.get()));
    window.FreeLutImage();
}

namespace {

const unsigned char kSomeBytes[22528] = {1};

struct AbsentImageRow {
    const char* name;
    std::size_t entryCount;  // 0: no binary resources at all
    BinaryResource entry;
};

class LutImageAbsent : public LutImageLoading,
                       public ::testing::WithParamInterface<AbsentImageRow> {};

}  // namespace

TEST_P(LutImageAbsent, HoldsNothing) {
    window.transferBudget = 180000;
    const BinaryResource binaries[] = {GetParam().entry};
    EXPECT_FALSE(LoadFrom(std::span(binaries, GetParam().entryCount)));
    ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(
    Resources, LutImageAbsent,
    ::testing::Values(AbsentImageRow{"NoBinaryResources", 0, {"BINARY", 129, kSomeBytes, 22528}},
                      AbsentImageRow{"OtherIdentifier", 1, {"BINARY", 130, kSomeBytes, 22528}},
                      AbsentImageRow{"OtherType", 1, {"BINARX", 129, kSomeBytes, 22528}},
                      AbsentImageRow{"EmptyImage", 1, {"BINARY", 129, kSomeBytes, 0}}),
    named_rows::RowName{});

TEST(LoadResourceData, LeavesTheBufferAloneWhenThereIsNoImage) {
    const ProgramResources none{{}, {}, {}, {}};
    ScopedResources scope(none);
    auto buffer = std::make_unique<BYTE[]>(4);
    const BYTE* before = buffer.get();
    DWORD size = 77;
    EXPECT_FALSE(LoadResourceData(129, buffer, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer.get(), before);
}

TEST(LoadResourceData, CopiesTheResourceWithThatIdentifier) {
    const unsigned char first[] = {1, 2, 3};
    const unsigned char second[] = {9, 8, 7, 6, 5};
    const BinaryResource binaries[] = {{"BINARY", 129, first, sizeof first},
                                       {"BINARY", 200, second, sizeof second}};
    const ProgramResources resources{binaries, {}, {}, {}};
    ScopedResources scope(resources);
    std::unique_ptr<BYTE[]> buffer;
    DWORD size = 0;
    ASSERT_TRUE(LoadResourceData(200, buffer, size));
    ASSERT_EQ(size, sizeof second);
    EXPECT_TRUE(std::equal(second, second + sizeof second, buffer.get()));
}
