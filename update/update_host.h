// What the update needs of whoever shows it to the user: the window, or a console. The
// update runs the same code behind either.
#pragma once

#include <memory>
#include <string>

#include "platform/system/types.h"

struct UpdateReport;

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

    // How far the update has really got, for a display that shows the work rather than the
    // clock (the window's bar follows the clock and ignores these). After each data frame:
    // the bytes of the image sent so far of all that the transfer sends.
    virtual void DataSent(DWORD /*sent*/, DWORD /*total*/) {}
    // While the printer prepares its reply to the verification's version request: how long
    // of that wait has passed.
    virtual void VerificationWaited(DWORD /*elapsedMs*/, DWORD /*waitMs*/) {}
};

// One transfer on the printer's pipes, for a trace of the exchange.
struct FrameTrace {
    bool toPrinter = true;
    // What the frame is ("EWU command", "ST1 data frame, segment 0x02", "status reply").
    std::string name;
    DWORD requested = 0;
    DWORD moved = 0;
    // How long the transfer took.
    DWORD milliseconds = 0;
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
    // The update is about to write its first data frame. From the moment this returns true
    // the printer counts as being written, and a request to stop is held off until the press
    // has ended. False when a stop was asked for before: the update then writes nothing and
    // ends at once, without a message. The host decides this in one step, atomically with
    // any request to stop, so that a stop asked before the first data frame always stops.
    virtual bool BeginWriting() { return true; }
    // BeginWriting has let writing begin, and no data frame has gone out yet: the report
    // reads as the run stands, with the version read before. A host records here that the
    // printer is being written, so that a run that goes away before its end leaves a trace.
    virtual void WritingBegins(const UpdateReport& /*report*/) {}

    // What a host may show beside the window's boxes; none of these changes the update.
    // While the printer answers busy: how long it has been busy of the longest wait for it.
    virtual void WaitingForPrinter(DWORD /*elapsedMs*/, DWORD /*limitMs*/) {}
    // A marker file of that name in the current directory: the printer's state (printing,
    // error, menu) is not checked.
    virtual void PrinterStateNotChecked(const char* /*markerName*/) {}
    // Why the update ends with the message that follows: one line, given just before that
    // message, so that a host can show it while the message waits for the user.
    virtual void ShowReason(const std::string& /*reason*/) {}
    // Every frame written to the printer and every reply read from it.
    virtual void FrameMoved(const FrameTrace& /*trace*/) {}
};
