// The update's own waits.
#pragma once

#include "platform/system/types.h"

// The printer's time to prepare its version reply, waited in steps while a progress window
// shows the waiting.
constexpr DWORD kVersionReplyWaitMs = 1000;
constexpr DWORD kVersionReplyWaitStepMs = 100;
// How long the full bar stays on screen after a successful update.
constexpr DWORD kFullBarPauseMs = 500;
