// The window's presses of Download in the history: a line just before the first data frame,
// and one as the press ends, when the message that ends it is shown, before its box waits
// for the user, so that the time the box stays open is not counted and a run ended while it
// is open is still remembered; or, for a press that ends without a message, when it ends.
#pragma once

#include <optional>

#include "platform/types.h"
#include "update/update_history.h"

class CLutUpdate;

inline constexpr const char* kDesktopProgramName = "hlr7300-lut-update";

class PressHistory {
  public:
    void PressStarted();
    // The press is about to write its first data frame.
    void WritingBegins(const CLutUpdate& update);
    // The message that ends the press is being shown; only the first of a press is recorded,
    // as the update's report of it reads then.
    void MessageShown(const CLutUpdate& update);
    void PressEnded(const CLutUpdate& update);

  private:
    void AppendEnd(const CLutUpdate& update);
    // The run's lines, made at the press's first line: named after the printer the press
    // opened, or before it opened one, after the one printer attached.
    RunHistory& Lines(const CLutUpdate& update);
    // A history that cannot be written leaves the press as it ended and says so in one line
    // on standard error.
    static void SayNotRecorded(const std::string& error);

    DWORD startTick = 0;
    std::optional<RunHistory> lines;
    // Whether the press under way has its final line already; none is written outside a
    // press.
    bool recorded = true;
};
