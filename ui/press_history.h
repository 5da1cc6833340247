// The window's presses of Download, each remembered in the history once it has ended.
#pragma once

#include "platform/types.h"

class CLutUpdate;

inline constexpr const char* kDesktopProgramName = "hlr7300-lut-update";

// One whole update, as Download runs it, then its line in the history. A history that
// cannot be written leaves the press as it ended and says so in one line on standard error.
UINT DownloadWithHistory(CLutUpdate& update);
