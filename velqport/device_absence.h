// Why an open finds no device at an index, in the same words for both backends: the chosen
// printer is not attached, or only it is counted, or nothing of the model is there.
#pragma once

#include <cstdint>
#include <string_view>

#include "velqport/device_selection.h"
#include "velqport/failure.h"

namespace velqport {

// printers names what the backend looks for ("USB printer"); whereAttached, when not empty,
// says where it looked (" under /run/...").
Failure NoDeviceAt(const DeviceSelection& selection, std::uint32_t index, std::string_view printers,
                   std::string_view whereAttached);

}  // namespace velqport
