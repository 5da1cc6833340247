// Icon 128: the program's icon, a 32x32 and a 16x16 image of 16 colours at most.
#include "res/control_ids.h"
#include "res/icon128_16.xpm"
#include "res/icon128_32.xpm"
#include "res/resource_tables.h"

namespace {

const IconResource kIcons[] = {
    {kProgramIconId, icon128_32_xpm, icon128_16_xpm},
};

}  // namespace

std::span<const IconResource> EmbeddedIcons() {
    return kIcons;
}
