// Builds the LUT package that the tool embeds and installs: one image of fifteen segments,
// back to back.
//
//   segment 0     800 bytes   package directory, thirteen 16-byte entries, then zeros
//   segments 1-14 1552 bytes  three tone curves (cyan, magenta, yellow) of 256 values each,
//                             16-bit, low byte first, falling from full scale toward 0
//
// Every segment ends in a 16-byte name field: its 8-character version name, then 8 zeros.
// Segments 6, 7, 13 and 14 carry all-zero curves; the printer keeps its own for them.
//
// The directory of segment 0, all numbers low byte first:
//
//   entry 0, the package header
//     0-5   "LUTPKG"              format tag
//     6, 7  1, 0                  format version, major and minor
//     8     15                    segments in the image
//     9     13                    segments the printer installs
//     10    3                     curves per segment
//     11    14                    significant bits per value
//     12-13 256                   values per curve
//     14-15 1408                  image size in 16-byte units
//
//   entries 1-12, one per installed curve segment (2-7, then 9-14)
//     0     segment index
//     1     segment code of its data frame
//     2     curves per segment (3)
//     3     1 when the curves hold data, 0 when they are all zero
//     4-7   offset of the segment in the image
//     8-9   segment length
//     10-11 length of the curve data
//     12-15 sum of the segment's 768 values, a check for the printer
//
// Everything is computed in integers, so every machine builds the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lutimage {

constexpr std::size_t kImageSize = 22528;
constexpr std::size_t kSegmentCount = 15;
constexpr std::size_t kDirectorySegmentLength = 800;
constexpr std::size_t kCurveSegmentLength = 1552;
constexpr std::size_t kNameFieldLength = 16;
constexpr std::size_t kDirectoryEntryLength = 16;
constexpr std::size_t kDirectoryEntryCount = 13;
constexpr std::size_t kCurveCount = 3;
constexpr std::size_t kCurveLength = 256;
constexpr std::uint16_t kFullScale = 0x3FFF;

// Where segment index starts in the image and how long it is, name field included.
std::size_t SegmentOffset(std::size_t index);
std::size_t SegmentLength(std::size_t index);

// The whole image, kImageSize bytes.
std::vector<std::uint8_t> BuildLutImage();

}  // namespace lutimage
