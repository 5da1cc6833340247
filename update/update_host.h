// What the update needs of whoever shows it to the user: the window, or a console. The
// update runs the same code behind either.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

// A progress display for the length of one transfer: a bar over a range, a message line
// and a clock against which the bar advances.
class UpdateProgress {
  public:
    virtual ~UpdateProgress() = default;

    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    // Catalogue text textId on the message line.
    virtual void SetMessage(UINT textId) = 0;
    virtual void StartClock(DWORD start, DWORD duration) = 0;
    // Moves the bar to the share of the clock's duration that has elapsed.
    virtual void AdvanceByTime() = 0;
};

class UpdateHost {
  public:
    virtual ~UpdateHost() = default;

    // Shows catalogue text id, with the caption and style that its row of the table of
    // outcomes gives it, and returns once the user has seen it.
    virtual void ShowMessage(UINT id) = 0;
    // The Before and After texts as they stand now.
    virtual void ShowVersions(const std::string& before, const std::string& after) = 0;
    // A press has begun: no second one may start until it has ended.
    virtual void PressStarted() = 0;
    // The press has ended, its message seen: the next one may start.
    virtual void PressEnded() = 0;
    // Opens a progress display titled with catalogue text titleId, which lives until the
    // result is destroyed. None when it cannot be created: the update then goes on without.
    virtual std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) = 0;
};
