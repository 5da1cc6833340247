// The LUT package as the program carries it: read through the resource functions, the
// way the update finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "platform/system/resources.h"
#include "tests/support/lut_test_names.h"
#include "tools/lut_image_builder.h"

namespace {

// Checks the bytes of the embedded LUT package against a layout spelled out here: a first segment
// of 800 bytes, then fourteen of 1552, each ending in a 16-byte name field. The fixture takes a
// view of the resource and stops a test when the image has the wrong size, so the bodies can index
// it without bounds checks of their own. Offsets come from SegmentStart and SegmentEnd, and Value
// reads the curves on top of them. The last test compares the whole image with a freshly built
// one.
constexpr std::size_t kImageSize = 22528;
constexpr std::size_t kNameField = 16;

// Returns a view of the resource, not a copy. A missing resource gives an empty span, which SetUp
// then reports as a wrong size.
std::span<const unsigned char> EmbeddedImage() {
    const HRSRC resource = FindResourceA(nullptr, 129, "BINARY");
    if (resource == nullptr) {
        return {};
    }
    const void* bytes = LockResource(LoadResource(nullptr, resource));
    return {static_cast<const unsigned char*>(bytes), SizeofResource(nullptr, resource)};
}

std::size_t SegmentStart(std::size_t index) {
    return index == 0 ? 0 : 800 + 1552 * (index - 1);
}

// One past the last byte: segment 14 ends at 20976 + 1552 = 22528, the image size.
std::size_t SegmentEnd(std::size_t index) {
    return index == 0 ? 800 : SegmentStart(index) + 1552;
}

bool IsZeroSegment(std::size_t index) {
    return index == 6 || index == 7 || index == 13 || index == 14;
}

class EmbeddedImageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(image.size(), kImageSize); }

    // Value k (0-767) of curve segment index, low byte first.
    unsigned Value(std::size_t index, std::size_t k) const {
        // Two bytes a value, so the 768 values fill 1536 bytes and stop where the name field
        // begins.
        const std::size_t at = SegmentStart(index) + 2 * k;
        return image[at] | (image[at + 1] << 8);
    }

    std::span<const unsigned char> image = EmbeddedImage();
};

}  // namespace

TEST_F(EmbeddedImageTest, EveryNameFieldHoldsItsVersionNameThenEightZeros) {
    for (std::size_t index = 0; index < kPackageNames.size(); ++index) {
        SCOPED_TRACE("segment " + std::to_string(index));
        const unsigned char* field = image.data() + SegmentEnd(index) - kNameField;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 8), kPackageNames[index]);
        EXPECT_TRUE(
            std::all_of(field + 8, field + kNameField, [](unsigned char b) { return b == 0; }));
    }
    // The initialiser zeroes the other eight bytes, so the comparison covers the full field. 8544
    // is the end of segment 5, 8560, less 16.
    const char segmentFive[kNameField] = {'S', 'L', 'T', 'B', '7', '1', '8', '5'};
    EXPECT_EQ(std::memcmp(image.data() + 8544, segmentFive, kNameField), 0);
}

TEST_F(EmbeddedImageTest, CurvesNeverRiseAndStayWithinFourteenBits) {
    for (std::size_t index = 1; index < kPackageNames.size(); ++index) {
        for (std::size_t run = 0; run < 3; ++run) {
            SCOPED_TRACE("segment " + std::to_string(index) + " run " + std::to_string(run));
            for (std::size_t k = run * 256; k < run * 256 + 256; ++k) {
                ASSERT_LE(Value(index, k), 0x3FFFu) << "value " << k;
                // Each run of 256 is a curve of its own, so its first value may lie above the last
                // of the run before.
                if (k != run * 256) {
                    ASSERT_LE(Value(index, k), Value(index, k - 1)) << "value " << k;
                }
            }
            if (!IsZeroSegment(index)) {
                // A curve that does something, so the zero segments stand out.
                EXPECT_GT(Value(index, run * 256), Value(index, run * 256 + 255));
            }
        }
    }
}

TEST_F(EmbeddedImageTest, SegmentsSixSevenThirteenAndFourteenHoldOnlyZeroValues) {
    for (std::size_t index : {6u, 7u, 13u, 14u}) {
        SCOPED_TRACE("segment " + std::to_string(index));
        const auto data = image.subspan(SegmentStart(index), 1536);
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](unsigned char b) { return b == 0; }));
    }
}

TEST_F(EmbeddedImageTest, FirstSegmentHoldsThirteenEntriesThenZeros) {
    for (std::size_t entry = 0; entry < 13; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        const auto bytes = image.subspan(16 * entry, 16);
        EXPECT_TRUE(
            std::any_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; }));
    }
    const auto rest = image.subspan(13 * 16, 784 - 13 * 16);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(EmbeddedImageTest, DirectoryEntriesDescribeTheCurveSegments) {
    auto u16 = [this](std::size_t at) { return unsigned(image[at] | (image[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 6), "LUTPKG");
    EXPECT_EQ(u16(14) * 16, kImageSize);
    // Entry 0 is the header. The twelve after it skip segments 0, 1 and 8, so entry 7 describes
    // segment 9.
    const std::size_t listed[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
    for (std::size_t entry = 1; entry <= 12; ++entry) {
        const std::size_t at = 16 * entry;
        const std::size_t index = listed[entry - 1];
        SCOPED_TRACE("entry " + std::to_string(entry));
        EXPECT_EQ(image[at], index);
        // Segment 9 is listed as 18, or 0x12, the same number SegmentCode gives for it.
        EXPECT_EQ(image[at + 1], index < 8 ? index : index + 9);
        EXPECT_EQ(image[at + 3], IsZeroSegment(index) ? 0 : 1);
        EXPECT_EQ(u32(at + 4), SegmentStart(index));
        EXPECT_EQ(u16(at + 8), 1552u);
        // 768 values of at most 0x3FFF add up to no more than 12582144, well inside 32 bits.
        unsigned sum = 0;
        for (std::size_t k = 0; k < 768; ++k) {
            sum += Value(index, k);
        }
        EXPECT_EQ(u32(at + 12), sum);
    }
}

TEST_F(EmbeddedImageTest, EmbeddedBytesAreTheGeneratorsImage) {
    const std::vector<std::uint8_t> generated = lutimage::BuildLutImage();
    // The sizes must agree first, because std::equal reads as many bytes from the image as the
    // generated vector holds.
    ASSERT_EQ(generated.size(), image.size());
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(), image.begin()))
        << "res/lut_package.bin is stale: write it again with lut-image-generator";
}
