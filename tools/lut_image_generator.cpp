// lut-image-generator: writes the LUT package that the tool embeds.
//
//   lut-image-generator OUTPUT
//
// Writes the 22528-byte image to OUTPUT, replacing the file if it exists. Exit status 0 when
// the whole image was written, 1 when the file could not be written, 2 on a wrong command
// line. The image committed as res/lut_package.bin is this program's output.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/lut_image_builder.h"

namespace {

constexpr int kWritten = 0;
constexpr int kWriteFailed = 1;
constexpr int kUsage = 2;

void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: lut-image-generator OUTPUT\n"
        "Writes the LUT package image to the file OUTPUT.\n",
        to);
}

int WriteImage(const char* path) {
    const std::vector<std::uint8_t> image = lutimage::BuildLutImage();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "lut-image-generator: cannot write %s\n", path);
        return kWriteFailed;
    }
    return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        PrintUsage(stdout);
        return kWritten;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        PrintUsage(stderr);
        return kUsage;
    }
    return WriteImage(argv[1]);
}
