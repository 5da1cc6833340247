// The user's own base directories, found as the XDG rules find them.
#pragma once

#include <string>

// The directory that the environment variable names when it is an absolute path, else
// underHome below the home directory: $HOME when it is absolute, else the home from the user
// database when that is. Empty when there is neither.
std::string UserBaseDirectory(const char* variable, const char* underHome);

// Where the user's state lives: $XDG_STATE_HOME when it is an absolute path, else
// $HOME/.local/state (the home from the user database when HOME is unset). Empty when there
// is no home either.
std::string UserStateDirectory();

// The user's cache directory: $XDG_CACHE_HOME, else $HOME/.cache, else the one of the home
// directory in the user database; only absolute paths count. Empty when there is none.
std::string UserCacheHome();
