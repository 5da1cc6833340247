// An X display name, "[host]:number[.screen]", taken apart once for everything that reads
// one: the single-instance guard (which desktop) and the display check (which socket).
#pragma once

#include <optional>
#include <string>

struct X11Display {
    std::string host;  // empty, or "unix", for this machine
    unsigned long number = 0;
    unsigned long screen = 0;

    bool Local() const { return host.empty() || host == "unix"; }
    // The socket an X server of this machine listens on for this display.
    std::string LocalSocket() const;
};

// None for a name that is not a display: no colon, a number or screen that is not all digits
// (or more than nine of them).
std::optional<X11Display> ParseX11Display(const std::string& display);

// The desktop that these display names (WAYLAND_DISPLAY, DISPLAY) reach, spelled one way for
// all the spellings of it: a screen number and the host name "unix" do not make another
// desktop, so ":0", ":0.0" and "unix:0" are all ":0". "none" without a display.
std::string DesktopOf(const std::string& wayland, const std::string& display);
