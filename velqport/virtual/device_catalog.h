// The attached virtual devices as the entry points number them. Devices are counted in the
// order of their names, over trusted directories only, and only while a printer listens on
// them: the directory of a printer program that was killed is no attached device and takes no
// index.
//
// Each count and each open lists the device root once. What a device directory holds (its
// identifiers, whether a printer listens there) is looked at once per series of opens and
// remembered for the entries that the listing shows unchanged, so that opening device index n
// does not look into the n devices before it again: a count of n devices costs a listing per
// open, not a probe of every device before each index.
#pragma once

#include <cstdint>
#include <string>

#include "velqport/device_selection.h"
#include "velqport/failure.h"
#include "velqport/virtual/unique_fd.h"

namespace velqport {

// How many attached devices the selection matches.
std::uint32_t CountMatchingDevices(const DeviceSelection& selection);

struct FoundDevice {
    UniqueFd directory;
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

// Forgets what was seen of the device directories: the next series looks again.
void ForgetDevices();

}  // namespace velqport
