// The address of a socket file in an open directory, reached through the directory's
// descriptor: a connection or a bind then goes to the directory that was checked, however
// long its path. Shared by the device library and the programs that play the printer.
#pragma once

#include <sys/un.h>

namespace velqport {

// False when the address does not fit a socket address.
bool AddressInDirectory(int directory, const char* name, sockaddr_un& address);

}  // namespace velqport
