#include "platform/window/display_check.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/system/display_name.h"
#include "platform/system/file_descriptor.h"

namespace {

std::string FromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}

bool Connects(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const FileDescriptor socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socketFd.Valid() && connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof(address)) == 0;
}

bool WaylandReachable(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    if (name.front() == '/') {
        return Connects(name);
    }
    const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
    return !runtime.empty() && Connects(runtime + "/" + name);
}

// Whether the X server takes a connection from us: it must be there, and it must accept our
// authorisation, or the window system gives up later with an abort.
bool X11Accepts(const std::string& display) {
    // The client library writes the server's reason for a refusal straight to standard
    // error; the user gets one line from us instead.
    const FileDescriptor savedError(dup(STDERR_FILENO));
    bool silenced = false;
    {
        const FileDescriptor null(open("/dev/null", O_WRONLY | O_CLOEXEC));
        silenced = savedError.Valid() && null.Valid() && dup2(null.Get(), STDERR_FILENO) >= 0;
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (silenced) {
        dup2(savedError.Get(), STDERR_FILENO);
    }
    const bool accepted = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
    return accepted;
}

}  // namespace

std::string DisplayProblem() {
    if (!FromEnvironment("QT_QPA_PLATFORM").empty()) {
        return {};
    }
    const std::string wayland = FromEnvironment("WAYLAND_DISPLAY");
    if (WaylandReachable(wayland)) {
        return {};
    }
    const std::string display = FromEnvironment("DISPLAY");
    if (display.empty()) {
        return wayland.empty() ? "no display to open a window on (DISPLAY is not set)"
                               : "the Wayland display " + wayland + " cannot be reached";
    }
    // A display on another host is left to the window system: reaching it may take long.
    const std::optional<X11Display> parsed = ParseX11Display(display);
    if (parsed && !parsed->Local()) {
        return {};
    }
    if (!X11Accepts(display)) {
        return "the display " + display + " cannot be reached";
    }
    return {};
}
