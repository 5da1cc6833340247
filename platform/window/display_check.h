// Whether a window can be opened at all: a desktop program started where no display can be
// reached should say so in one line instead of failing deep inside the window system.
#pragma once

#include <string>

// Empty when a window can be opened as far as can be told without opening one; otherwise
// what stands in the way, in words for the user. A platform chosen through QT_QPA_PLATFORM
// is taken as it is.
std::string DisplayProblem();
