// Copying the LUT image out of the resources for one update, and releasing it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/system/resources.h"
#include "tests/support/named_rows.h"
#include "update/lut_image_copy.h"

namespace {

using named_rows::PrintTo;

// Image bytes that show where a copy came from.
std::vector<unsigned char> Pattern(std::size_t size) {
    // Each byte follows from its position, 3, 10, 17 and so on modulo 256, so a copy that starts a
    // few bytes off shows up.
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    return bytes;
}

// One press's copy of the image, with the resources replaced by one binary table.
class LutImageLoading : public ::testing::Test {
  protected:
    // Loads the image with these binaries in place of the program's.
    bool LoadFrom(std::span<const BinaryResource> binaries) {
        const ProgramResources resources{binaries, {}, {}, {}};
        // scope lives until Load has returned, so the replacement table is in place for the whole
        // call.
        ScopedResources scope(resources);
        return image.Load();
    }

    bool LoadImageOfSize(std::size_t size) {
        // source is a member so that the bytes outlive the load and HoldsCopyOfSource can compare
        // against them.
        source = Pattern(size);
        const BinaryResource binaries[] = {{"BINARY", 129, source.data(), source.size()}};
        return LoadFrom(binaries);
    }

    // A different address proves a copy rather than a view. The size is compared before the bytes,
    // since std::equal reads source.size() of them from the image.
    bool HoldsCopyOfSource() const {
        return image.Data() != nullptr && image.Data() != source.data() &&
               image.Size() == source.size() &&
               std::equal(source.begin(), source.end(), image.Data());
    }

    void ExpectNothingHeld() const {
        EXPECT_EQ(image.Size(), 0u);
        EXPECT_EQ(image.Data(), nullptr);
    }

    CLutImageCopy image;
    std::vector<unsigned char> source;
};

}  // namespace

namespace {

struct ImageSizeRow {
    const char* name;
    std::size_t size;
    bool accepted;
};

// The base fixture already derives from Test, which is why the row comes in through
// WithParamInterface and not TestWithParam.
class LutImageSize : public LutImageLoading, public ::testing::WithParamInterface<ImageSizeRow> {};

}  // namespace

// An image of the package size or larger is taken whole; a shorter one is refused but held,
// with its true size, until it is freed.
TEST_P(LutImageSize, IsCopiedWholeAndAcceptedFromThePackageSizeOn) {
    const ImageSizeRow& row = GetParam();
    EXPECT_EQ(LoadImageOfSize(row.size), row.accepted);
    EXPECT_TRUE(HoldsCopyOfSource());

    // The second round frees an image that is already empty, which must change nothing.
    for (int time = 0; time < 2; ++time) {
        image.Free();
        ExpectNothingHeld();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LutImageSize,
                         ::testing::Values(ImageSizeRow{"PackageSize", 22528, true},
                                           ImageSizeRow{"OneByteMore", 22529, true},
                                           ImageSizeRow{"OneByteShort", 22527, false}),
                         named_rows::RowName{});

// The second load is refused for its 100 bytes and still takes the place of the first, so a false
// result does not mean that the old image remains.
TEST_F(LutImageLoading, ALoadReplacesTheCopyHeldBefore) {
    ASSERT_TRUE(LoadImageOfSize(22528));
    EXPECT_FALSE(LoadImageOfSize(100));
    EXPECT_TRUE(HoldsCopyOfSource());
}

// No replacement table is set here, so Load and FindResourceA both look in the program's own
// resources.
TEST_F(LutImageLoading, LoadsTheProgramsOwnPackage) {
    ASSERT_TRUE(image.Load());
    EXPECT_EQ(image.Size(), 22528u);
    const HRSRC embedded = FindResourceA(nullptr, 129, "BINARY");
    ASSERT_NE(embedded, nullptr);
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, embedded)));
    EXPECT_NE(image.Data(), bytes);
    EXPECT_TRUE(std::equal(bytes, bytes + 22528, image.Data()));
}

namespace {

const unsigned char kSomeBytes[22528] = {1};

// One table entry and how many entries the load gets to see: with entryCount 0 the entry is filled
// in, but the span passed on is empty.
struct AbsentImageRow {
    const char* name;
    std::size_t entryCount;  // 0: no binary resources at all
    BinaryResource entry;
};

class LutImageAbsent : public LutImageLoading,
                       public ::testing::WithParamInterface<AbsentImageRow> {};

}  // namespace

// Whatever an earlier load left is released too.
TEST_P(LutImageAbsent, HoldsNothing) {
    // Loading the real package first gives the failing load something to release.
    ASSERT_TRUE(image.Load());
    const BinaryResource binaries[] = {GetParam().entry};
    EXPECT_FALSE(LoadFrom(std::span(binaries, GetParam().entryCount)));
    ExpectNothingHeld();
}

// A resource of zero bytes counts as absent, just like one with another identifier or another
// type.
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
    // 77 is a mark: the size must be reset to 0 while the buffer pointer stays as it was, unlike
    // CLutImageCopy, which lets go of its earlier copy when a load finds nothing.
    DWORD size = 77;
    EXPECT_FALSE(LoadResourceData(129, buffer, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer.get(), before);
}

TEST(LoadResourceData, CopiesTheResourceWithThatIdentifier) {
    const unsigned char first[] = {1, 2, 3};
    const unsigned char second[] = {9, 8, 7, 6, 5};
    // Both entries share the type and differ in length, so taking the first match would give 3
    // bytes instead of 5.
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
