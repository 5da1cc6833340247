// The identifiers that a device directory's id file announces: one line "vvvv:pppp", vendor
// and product in four lower-case hexadecimal digits each, then a line feed.
#pragma once

#include <optional>
#include <string_view>

#include "velqport/device_id.h"

namespace velqport {

// The identifiers in the whole content of an id file; nothing when it is not exactly one
// well-formed line.
std::optional<DeviceId> ParseDeviceId(std::string_view content);

// The identifiers of the device whose directory is open as deviceDirectory; nothing when its
// id file is missing, a symbolic link, not a regular file, or malformed.
std::optional<DeviceId> ReadDeviceId(int deviceDirectory);

}  // namespace velqport
