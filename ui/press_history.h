// The window's presses of Download in the history: a line just before the first data frame,
// and one as the press ends, when the message that ends it is shown, before its box waits
// for the user, so that the time the box stays open is not counted and a run ended while it
// is open is still remembered; or, for a press that ends without a message, when it ends.
// A stop signal may end the program from another thread at any moment of a press: the lines
// are written under one lock, and the stop's line, when it has one, is the last.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/system/types.h"
#include "update/update_history.h"
#include "update/update_report.h"

class CLutUpdate;

inline constexpr const char* kDesktopProgramName = "hlr7300-lut-update";

class PressHistory {
  public:
    void PressStarted();
    // The press is about to write its first data frame.
    void WritingBegins(const CLutUpdate& update);
    // The message that ends the press is being shown, or the press ends without one; only
    // the first of a press is recorded, as the update's report of it reads then.
    void EndingShown(const CLutUpdate& update);
    // The press is over and its box closed: the next stop finds no press under way.
    void PressEnded();

    // A press is under way and its ending is not recorded yet.
    bool AwaitingEnding() const;

    // On any thread, for a stop that ends the program: the status it ends with. A press under
    // way that has no ending yet gets its line now, stopped before writing with the signal's
    // status; one that has its ending keeps it, and its status is the program's; outside a
    // press it is the signal's. From then on no further line is written, so that the
    // history says what the program ended with.
    int CloseForStop(int signalNumber);

  private:
    // The final line of the press, with the signal that ended it (0 when none); the status
    // it gives is the press's from now on.
    void AppendEnd(const UpdateReport& report, int signalNumber, bool askForPrinter);
    // The run's lines, made at the press's first line: named after the printer the press
    // opened, as its report says, or before it opened one, after the one printer attached.
    // Without asking the device library (on the thread of a stop, which must not use it
    // beside the press) a printer the report does not name is not named.
    RunHistory& Lines(const UpdateReport& report, bool askForPrinter);
    // A history that cannot be written leaves the press as it ended and says so in one line
    // on standard error.
    static void SayNotRecorded(const std::string& error);

    mutable std::mutex mutex;
    DWORD startTick = 0;
    std::optional<RunHistory> lines;
    bool underWay = false;
    // The status of the press's ending, once its final line is written (or was meant to be).
    std::optional<int> recordedStatus;
    // Set once a stop is ending the program: the status it ends with.
    std::optional<int> closingStatus;
};
