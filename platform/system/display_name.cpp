/*
 * Splits an X display name into host, number and screen, and builds from it one spelling per
 * desktop. DesktopOf prefers a Wayland name and falls back to the raw display text when parsing
 * fails.
 */
#include "platform/system/display_name.h"

namespace {

// Up to nine digits, so that the number always fits and ":00" is display 0.
std::optional<unsigned long> SmallNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(text);
}

}  // namespace

std::string X11Display::LocalSocket() const {
    // The host plays no part here, so the path is meaningful only when Local() holds.
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

std::optional<X11Display> ParseX11Display(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = display.substr(colon + 1);
    const auto dot = rest.find('.');
    // Without a dot, substr takes the whole rest and the screen defaults to 0. With ":0." the
    // screen text is empty, so the whole name is rejected.
    const std::optional<unsigned long> number = SmallNumber(rest.substr(0, dot));
    const std::optional<unsigned long> screen = dot == std::string::npos
                                                    ? std::optional<unsigned long>(0)
                                                    : SmallNumber(rest.substr(dot + 1));
    if (!number || !screen) {
        return std::nullopt;
    }
    return X11Display{display.substr(0, colon), *number, *screen};
}

std::string DesktopOf(const std::string& wayland, const std::string& display) {
    if (!wayland.empty()) {
        return "wayland-" + wayland;
    }
    if (display.empty()) {
        return "none";
    }
    const std::optional<X11Display> parsed = ParseX11Display(display);
    if (!parsed) {
        return display;
    }
    // "unix:00.1" gives ":0" and "pc:1.0" gives "pc:1".
    return (parsed->Local() ? std::string() : parsed->host) + ":" + std::to_string(parsed->number);
}
