// The resources that the build embeds in the program; the lookup in platform/resources.h
// reads them unless a test has put a table of its own in their place.
#pragma once

#include "platform/resource_types.h"

const ProgramResources& BuiltInResources();
