// The backend of the virtual devices: printer programs that attach a directory under the
// device root and answer over Unix-domain sockets there.
#pragma once

#include "velqport/backend.h"

namespace velqport {

extern const Backend kVirtualBackend;

}  // namespace velqport
