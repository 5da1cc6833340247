// Whether a window can be opened at all: a desktop program started where no display can be
// reached should say so in one line instead of failing deep inside the window system.
#pragma once

#include <optional>
#include <string>

// The local socket of an X display name such as ":0", ":1.0" or "unix:2"; none for a
// display on another host ("host:10"), which only a connection attempt could judge, and
// none for a name that is not a display.
std::optional<std::string> LocalX11Socket(const std::string& display);

// Empty when a window can be opened as far as can be told without opening one; otherwise
// what stands in the way, in words for the user. A platform chosen through QT_QPA_PLATFORM
// is taken as it is.
std::string DisplayProblem();
