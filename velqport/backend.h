// One way of reaching printers, in the manner of an operating-system backend: the devices it
// counts and the handles it opens on them. The entry points number the devices of all the
// backends in use as one list.
#pragma once

#include <cstdint>

#include "platform/handle.h"
#include "velqport/device_selection.h"

namespace velqport {

// What a handle carries: the control channel nothing, PIPE00 writes, PIPE01 reads.
enum class Channel { Control, ToPrinter, FromPrinter };

struct Backend {
    // How many attached devices the selection matches.
    std::uint32_t (*countDevices)(const DeviceSelection& selection);
    // The control channel, or a pipe (ToPrinter, FromPrinter), of the index-th of those
    // devices; INVALID_HANDLE_VALUE when there is none or it cannot be opened.
    HANDLE (*openControl)(const DeviceSelection& selection, std::uint32_t index);
    HANDLE (*openPipe)(const DeviceSelection& selection, Channel pipe, std::uint32_t index);
};

}  // namespace velqport
