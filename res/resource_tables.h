// The pieces of the program's resources, each defined in a file of its own in res/.
#pragma once

#include <span>

#include "platform/system/resource_types.h"

std::span<const BinaryResource> EmbeddedBinaries();
std::span<const CatalogueText> CatalogueTexts();
std::span<const IconResource> EmbeddedIcons();
std::span<const DialogTemplate> DialogTemplates();
