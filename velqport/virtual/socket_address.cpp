/*
 * Formats the path of a Unix-domain socket and reports whether it fitted.
 */
#include "velqport/virtual/socket_address.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdio>

namespace velqport {

bool AddressInDirectory(int directory, const char* name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path, sizeof(address.sun_path),
                                     "/proc/self/fd/%d/%s", directory, name);
    // snprintf returns the untruncated length, so a result equal to the buffer size already means
    // a cut path.
    return length > 0 && static_cast<std::size_t>(length) < sizeof(address.sun_path);
}

}  // namespace velqport
