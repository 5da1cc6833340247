// The window's presses of Download, each added to the history as it ends: when the message
// that ends it is shown, before its box waits for the user, so that the time the box stays
// open is not counted and a run ended while it is open is still remembered; or, for a press
// that ends without a message, when it ends.
#pragma once

#include "platform/types.h"

class CLutUpdate;

inline constexpr const char* kDesktopProgramName = "hlr7300-lut-update";

class PressHistory {
  public:
    void PressStarted();
    // The message that ends the press is being shown; only the first of a press is recorded,
    // as the update's report of it reads then.
    void MessageShown(const CLutUpdate& update);
    void PressEnded(const CLutUpdate& update);

  private:
    // A history that cannot be written leaves the press as it ended and says so in one line
    // on standard error.
    void Append(const CLutUpdate& update);

    DWORD startTick = 0;
    // Whether the press under way has its line already; none is written outside a press.
    bool recorded = true;
};
