#include "tools/lut_image_builder.h"

#include <array>
#include <cstring>

namespace lutimage {

namespace {

// The version name that each segment's name field carries.
constexpr std::array<const char*, kSegmentCount> kSegmentNames = {
    "SLTA7180", "SLTBX271", "SLTBX272", "SLTB7183", "SLTB7184", "SLTB7185", "SLTBX276", "SLTBX277",
    "SLTCX271", "SLTCX272", "SLTC7183", "SLTC7184", "SLTC7185", "SLTCX276", "SLTCX277",
};

// The segments the printer installs after the directory, in the order of the directory.
constexpr std::array<std::size_t, kDirectoryEntryCount - 1> kInstalledCurveSegments = {
    2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14,
};

constexpr std::size_t kCurveDataLength = kCurveSegmentLength - kNameFieldLength;
constexpr std::size_t kValuesPerSegment = kCurveCount * kCurveLength;
static_assert(kValuesPerSegment * 2 == kCurveDataLength);
static_assert(kDirectorySegmentLength + (kSegmentCount - 1) * kCurveSegmentLength == kImageSize);
static_assert(kDirectoryEntryCount * kDirectoryEntryLength <=
              kDirectorySegmentLength - kNameFieldLength);

std::uint8_t SegmentCode(std::size_t index) {
    return static_cast<std::uint8_t>(index < 8 ? index : index + 9);
}

bool HasCurves(std::size_t index) {
    return index != 6 && index != 7 && index != 13 && index != 14;
}

void PutU16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

// Value x (0-255) of a curve that falls from top at x = 0 to 0 at x = 255. It is a blend
// of u, u^2 and u^3 with u = (255 - x) / 255, which bends like a gamma curve; the weights
// give each curve its shape. Every term grows with u and the division rounds down, so the
// curve never rises.
std::uint16_t CurveValue(std::uint32_t x, std::uint32_t top, std::uint32_t linear,
                         std::uint32_t square, std::uint32_t cube) {
    constexpr std::uint64_t kSpan = kCurveLength - 1;
    const std::uint64_t u = kSpan - x;
    const std::uint64_t blend =
        linear * u * kSpan * kSpan + square * u * u * kSpan + cube * u * u * u;
    const std::uint64_t scale =
        static_cast<std::uint64_t>(linear + square + cube) * kSpan * kSpan * kSpan;
    return static_cast<std::uint16_t>(top * blend / scale);
}

// The three curves of segment index, one after the other. Each segment and each channel
// gets a slightly different top and bend.
std::array<std::uint16_t, kValuesPerSegment> Curves(std::size_t index) {
    std::array<std::uint16_t, kValuesPerSegment> values{};
    if (!HasCurves(index)) {
        return values;
    }
    const auto s = static_cast<std::uint32_t>(index);
    for (std::uint32_t channel = 0; channel < kCurveCount; ++channel) {
        const std::uint32_t top = kFullScale - 48 * channel - 16 * (s % 4);
        const std::uint32_t linear = 3 + (s + 2 * channel) % 5;
        const std::uint32_t square = 4 + (3 * s + channel) % 4;
        const std::uint32_t cube = 1 + (s + channel) % 3;
        for (std::uint32_t x = 0; x < kCurveLength; ++x) {
            values[channel * kCurveLength + x] = CurveValue(x, top, linear, square, cube);
        }
    }
    return values;
}

void PutName(std::uint8_t* segment, std::size_t length, std::size_t index) {
    // The field is zero already; the name fills its first half.
    std::memcpy(segment + length - kNameFieldLength, kSegmentNames[index],
                std::strlen(kSegmentNames[index]));
}

void PutPackageHeader(std::uint8_t* entry) {
    std::memcpy(entry, "LUTPKG", 6);
    entry[6] = 1;
    entry[7] = 0;
    entry[8] = kSegmentCount;
    // The directory itself and the curve segments it lists.
    entry[9] = 1 + kInstalledCurveSegments.size();
    entry[10] = kCurveCount;
    entry[11] = 14;
    PutU16(entry + 12, kCurveLength);
    PutU16(entry + 14, kImageSize / 16);
}

void PutSegmentEntry(std::uint8_t* entry, std::size_t index,
                     const std::array<std::uint16_t, kValuesPerSegment>& curves) {
    std::uint32_t sum = 0;
    for (std::uint16_t value : curves) {
        sum += value;
    }
    entry[0] = static_cast<std::uint8_t>(index);
    entry[1] = SegmentCode(index);
    entry[2] = kCurveCount;
    entry[3] = HasCurves(index) ? 1 : 0;
    PutU32(entry + 4, static_cast<std::uint32_t>(SegmentOffset(index)));
    PutU16(entry + 8, static_cast<std::uint32_t>(SegmentLength(index)));
    PutU16(entry + 10, kCurveDataLength);
    PutU32(entry + 12, sum);
}

}  // namespace

std::size_t SegmentOffset(std::size_t index) {
    return index == 0 ? 0 : kDirectorySegmentLength + kCurveSegmentLength * (index - 1);
}

std::size_t SegmentLength(std::size_t index) {
    return index == 0 ? kDirectorySegmentLength : kCurveSegmentLength;
}

std::vector<std::uint8_t> BuildLutImage() {
    std::vector<std::uint8_t> image(kImageSize, 0);

    for (std::size_t index = 1; index < kSegmentCount; ++index) {
        std::uint8_t* segment = image.data() + SegmentOffset(index);
        const auto curves = Curves(index);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            PutU16(segment + 2 * i, curves[i]);
        }
        PutName(segment, kCurveSegmentLength, index);
    }

    std::uint8_t* directory = image.data();
    PutPackageHeader(directory);
    for (std::size_t entry = 0; entry < kInstalledCurveSegments.size(); ++entry) {
        const std::size_t index = kInstalledCurveSegments[entry];
        PutSegmentEntry(directory + kDirectoryEntryLength * (entry + 1), index, Curves(index));
    }
    PutName(directory, kDirectorySegmentLength, 0);

    return image;
}

}  // namespace lutimage
