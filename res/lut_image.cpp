// The LUT package, embedded as it is: the assembler copies the bytes of the package file
// (res/lut_package.bin, named by the build in LUT_PACKAGE_FILE) into read-only data.
#include "res/lut_image.h"

#include <cstddef>
#include <cstdint>

#include "res/resource_tables.h"

#ifndef LUT_PACKAGE_FILE
#error "LUT_PACKAGE_FILE must name the package file to embed"
#endif

// clang-format off
__asm__(
    ".pushsection .rodata.lut_package, \"a\", @progbits\n"
    ".balign 16\n"
    ".globl lutupdate_lut_package_bytes\n"
    ".hidden lutupdate_lut_package_bytes\n"
    "lutupdate_lut_package_bytes:\n"
    ".incbin \"" LUT_PACKAGE_FILE "\"\n"
    "lutupdate_lut_package_end:\n"
    ".balign 8\n"
    ".globl lutupdate_lut_package_size\n"
    ".hidden lutupdate_lut_package_size\n"
    "lutupdate_lut_package_size:\n"
    ".8byte lutupdate_lut_package_end - lutupdate_lut_package_bytes\n"
    ".popsection\n");
// clang-format on

extern "C" {
extern const unsigned char lutupdate_lut_package_bytes[];
extern const std::uint64_t lutupdate_lut_package_size;
}

std::span<const BinaryResource> EmbeddedBinaries() {
    static const BinaryResource binaries[] = {
        {kLutImageResourceType, kLutImageResourceId, lutupdate_lut_package_bytes,
         static_cast<std::size_t>(lutupdate_lut_package_size)},
    };
    return binaries;
}
