// The attached virtual devices as the entry points number them. Devices are counted in the
// order of their names, over trusted directories only, and only while a printer listens on
// them: the directory of a printer program that was killed is no attached device and takes no
// index. A device whose id file names another vendor or product is never connected to, for
// counting, identifying or opening: its sockets are reached only through a directory whose
// identifiers were read from it and matched just before.
//
// A series of opens (from one SetVenderID to the next) lists the device root once and looks
// into each device directory once (its identifiers, whether a printer listens there), and
// remembers what it saw: opening device index n does not list the root and look into the n
// devices before it again, so that counting n devices, an open per index, takes time in
// proportion to n. Every open still opens and checks the root and the device it uses, and
// lists the root again when the root has changed (another directory, or an entry added or
// removed); a printer killed in the middle of a series keeps its index until the next one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/file_descriptor.h"
#include "velqport/device_selection.h"
#include "velqport/failure.h"

namespace velqport {

// How many attached devices the selection matches.
std::uint32_t CountMatchingDevices(const DeviceSelection& selection);

struct FoundDevice {
    FileDescriptor directory;
    // The name of its directory under the device root.
    std::string name;
};

// The index-th attached device that the selection matches, its directory opened; an invalid
// directory, with the reason in failure, when there is none.
FoundDevice FindMatchingDevice(const DeviceSelection& selection, std::uint32_t index,
                               Failure& failure);

// The identifier of the index-th attached device that the selection matches; empty when there
// is none.
std::string IdentifyMatchingDevice(const DeviceSelection& selection, std::uint32_t index);

// Forgets what was seen of the device root: the next series lists it and looks again.
void ForgetDevices();

}  // namespace velqport
