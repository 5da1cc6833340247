// The LUT package, embedded as resource "BINARY" 129. (Filled in by the LUT image work.)
#include "res/resource_tables.h"

std::span<const BinaryResource> EmbeddedBinaries() {
    return {};
}
