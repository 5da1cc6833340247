// The user's own base directories, found as the XDG rules find them.
#pragma once

#include <string>

// The directory that the environment variable names when it is an absolute path, else
// underHome below the home directory: $HOME when it is absolute, else the home from the user
// database when that is. Empty when there is neither.
std::string UserBaseDirectory(const char* variable, const char* underHome);
