// The attached virtual devices as the entry points number them.
#pragma once

#include <cstdint>

#include "velqport/device_selection.h"
#include "velqport/virtual/unique_fd.h"

namespace velqport {

// How many attached devices the selection matches.
std::uint32_t CountMatchingDevices(const DeviceSelection& selection);

// The directory of the index-th attached device that the selection matches; invalid when
// there is none. Devices are counted in the order of their names, over trusted directories
// only, and only while a printer listens on them: the directory of a printer program that
// was killed is no attached device and takes no index.
UniqueFd OpenMatchingDevice(const DeviceSelection& selection, std::uint32_t index);

}  // namespace velqport
