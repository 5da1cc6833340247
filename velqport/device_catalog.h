// The attached devices as the entry points number them.
#pragma once

#include <cstdint>

#include "velqport/device_selection.h"
#include "velqport/unique_fd.h"

namespace velqport {

// The directory of the index-th attached device that the selection matches, counted in the
// order of the device names and over trusted directories only; invalid when there is none.
UniqueFd OpenMatchingDevice(const DeviceSelection& selection, std::uint32_t index);

}  // namespace velqport
