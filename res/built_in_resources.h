// The resources that the build embeds in the program. Each program hands them to the lookup
// in platform/system/resources.h at start-up (UseProgramResources).
#pragma once

#include "platform/system/resource_types.h"

const ProgramResources& BuiltInResources();
