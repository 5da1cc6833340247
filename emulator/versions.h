// The LUT version sets that the printer can start with.
#pragma once

#include "emulator/frames.h"

namespace emulator {

// An older package, which the update replaces.
VersionNames OlderVersions();
// The package that the update installs.
VersionNames CurrentVersions();

}  // namespace emulator
