// Dialog templates as data: a window and its controls, positions and sizes in dialog
// units, styles as flags. The builder turns one into widgets.
#pragma once

#include <cstdint>
#include <span>

// Window styles.
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_GROUP = 0x00020000u;
constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t DS_MODALFRAME = 0x00000080u;
constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;
// Static control styles.
constexpr std::uint32_t SS_LEFT = 0x00000000u;
constexpr std::uint32_t SS_CENTER = 0x00000001u;
constexpr std::uint32_t SS_ICON = 0x00000003u;
constexpr std::uint32_t SS_NOPREFIX = 0x00000080u;
constexpr std::uint32_t SS_SUNKEN = 0x00001000u;
// Button styles.
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x00000001u;
constexpr std::uint32_t BS_MULTILINE = 0x00002000u;

// Control identifiers with a meaning of their own.
constexpr int IDC_STATIC = -1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

enum class ControlKind { StaticText, StaticIcon, PushButton, ProgressBar };

struct ControlTemplate {
    int id;
    ControlKind kind;
    // The text, or for an icon the decimal identifier of the icon resource.
    const char* text;
    int x;
    int y;
    int width;
    int height;
    std::uint32_t style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width;
    int height;
    const char* fontName;
    int pointSize;
    std::uint32_t style;
    std::uint32_t extendedStyle;
    std::span<const ControlTemplate> controls;
};
