// Dialog templates 100 (About box), 102 (main window) and 103 (progress window).
// Positions and sizes are in dialog units.
#include "res/control_ids.h"
#include "res/resource_tables.h"

namespace {

// For labels visible from the start; WS_GROUP makes each one open a group of its own.
constexpr std::uint32_t kStaticGroup = WS_VISIBLE | WS_GROUP;

// The icon control's text is its resource number in decimal, here "128", held in an array with
// static storage so that the pointer stays valid. The labels share IDC_STATIC, so that identifier
// cannot single one out.
constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC, ControlKind::StaticIcon, kProgramIconName.data(), 11, 17, 20, 20,
     WS_VISIBLE | SS_ICON},
    {IDC_STATIC, ControlKind::StaticText, "KORVANDELL HLR7300 LUT Update Tool\nVersion 1.00", 40,
     10, 151, 16, kStaticGroup | SS_CENTER | SS_NOPREFIX},
    {IDC_STATIC, ControlKind::StaticText,
     "Copyright (C) 2026 KORVANDELL.\nAll rights reserved. For use with\nKORVANDELL HLR7300 "
     "printers only.",
     37, 32, 151, 32, kStaticGroup | SS_CENTER},
    {IDOK, ControlKind::PushButton, "OK", 194, 7, 50, 14,
     WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

// A heading has the same x and width as the field below it, 104 and 50 for Before, 175 and 50 for
// After: move both together or the columns no longer line up.
constexpr ControlTemplate kMainControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "Download Ver.1.00", 14, 11, 129, 8,
     kStaticGroup | SS_LEFT},
    {IDC_STATIC, ControlKind::StaticText, "Before", 104, 17, 50, 8, kStaticGroup | SS_CENTER},
    {IDC_STATIC, ControlKind::StaticText, "After", 175, 17, 50, 8, kStaticGroup | SS_CENTER},
    {IDC_STATIC, ControlKind::StaticText, "LUT", 25, 29, 68, 8, kStaticGroup | SS_LEFT},
    {IDC_STATIC, ControlKind::StaticText, ":", 95, 29, 8, 8, kStaticGroup | SS_LEFT},
    {kBeforeFieldId, ControlKind::StaticText, "123456", 104, 29, 50, 9,
     kStaticGroup | SS_LEFT | SS_SUNKEN},
    {kAfterFieldId, ControlKind::StaticText, "789ABC", 175, 29, 50, 9,
     kStaticGroup | SS_LEFT | SS_SUNKEN},
    {kDownloadButtonId, ControlKind::PushButton, "Download", 102, 48, 52, 23,
     WS_VISIBLE | BS_DEFPUSHBUTTON | BS_MULTILINE | WS_TABSTOP},
};

// Cancel lacks WS_VISIBLE and so starts hidden. The controls are all centred on 88, half the
// window's width of 176: the bar, for instance, runs from 11 to 165.
constexpr ControlTemplate kProgressControls[] = {
    {IDCANCEL, ControlKind::PushButton, "Cancel", 63, 59, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {kProgressBarId, ControlKind::ProgressBar, "Progress1", 11, 42, 154, 10,
     WS_VISIBLE | WS_BORDER},
    {kPercentTextId, ControlKind::StaticText, " 0 %", 79, 31, 18, 8, WS_VISIBLE | SS_CENTER},
    {kMessageLineId, ControlKind::StaticText, "", 6, 7, 164, 16, WS_VISIBLE | SS_CENTER},
};

// About alone lacks WS_VISIBLE, so its style does not ask for it to be shown on creation.
// WS_EX_APPWINDOW gives the main window a taskbar button.
constexpr DialogTemplate kDialogs[] = {
    {kAboutTemplateId, "About", 251, 71, "MS Sans Serif", 8,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, kAboutControls},
    {kMainTemplateId, "KORVANDELL HLR7300 LUT Update Tool", 258, 83, "MS Sans Serif", 8,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_APPWINDOW,
     kMainControls},
    {kProgressTemplateId, "", 176, 80, "MS Sans Serif", 8,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, kProgressControls},
};

}  // namespace

// The span refers to the constant array without copying it, and stays valid for the whole run.
std::span<const DialogTemplate> DialogTemplates() {
    return kDialogs;
}
