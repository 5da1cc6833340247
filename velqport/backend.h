// One way of reaching printers, in the manner of an operating-system backend: the devices it
// counts, their identifiers and the handles it opens on them. The entry points number the
// devices of all the backends in use as one list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/handle.h"
#include "velqport/device_selection.h"
#include "velqport/failure.h"

namespace velqport {

// What a handle carries: the control channel nothing, PIPE00 writes, PIPE01 reads.
enum class Channel { Control, ToPrinter, FromPrinter };

struct Backend {
    // How many attached devices the selection matches, whether they can be opened or not.
    std::uint32_t (*countDevices)(const DeviceSelection& selection);
    // A channel (the control channel or a pipe) of the index-th of those devices;
    // INVALID_HANDLE_VALUE, with the reason in failure, when there is none or it cannot be
    // opened.
    HANDLE(*openChannel)
    (const DeviceSelection& selection, std::uint32_t index, Channel channel, Failure& failure);
    // The identifier of the index-th of those devices; empty when there is none.
    std::string (*identify)(const DeviceSelection& selection, std::uint32_t index);
    // A new series of opens begins: what the backend remembers of the devices it saw is looked
    // at afresh from here on.
    void (*beginSeries)();
};

}  // namespace velqport
