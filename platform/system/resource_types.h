// The shapes of the program's embedded resources, as the data in res/ writes them and the
// lookup in resources.h reads them.
#pragma once

#include <cstddef>
#include <span>

#include "platform/system/dialog_template.h"
#include "platform/system/types.h"

struct BinaryResource {
    const char* type;
    WORD id;
    const unsigned char* bytes;
    std::size_t size;
};

struct CatalogueText {
    WORD id;
    const char* text;
};

struct IconResource {
    WORD id;
    // XPM images, largest first.
    const char* const* large;
    const char* const* small;
};

struct ProgramResources {
    std::span<const BinaryResource> binaries;
    std::span<const CatalogueText> texts;
    std::span<const IconResource> icons;
    std::span<const DialogTemplate> dialogs;
};
