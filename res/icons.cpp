// Icon 128: the program's icon, a 32x32 and a 16x16 image of 16 colours at most.
#include "icon128_16.xpm"
#include "icon128_32.xpm"
#include "res/resource_tables.h"

namespace {

const IconResource kIcons[] = {
    {128, icon128_32_xpm, icon128_16_xpm},
};

}  // namespace

std::span<const IconResource> EmbeddedIcons() {
    return kIcons;
}
