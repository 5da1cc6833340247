// What a stop signal does to the window's presses. Before a press writes its printer (and
// between presses) a stop ends the program at once, from the signal's own thread, whatever
// the press waits for: a press under way gets its line in the history first, stopped before
// writing, and the program ends with 128 plus the signal's number. Once the printer is being
// written a stop is held: the press goes on to its ending, and as soon as that ending is in
// the history the program ends with the status the ending has, which the line says too.
#pragma once

#include "update/writing_decision.h"

class PressHistory;

class PressStops {
  public:
    explicit PressStops(PressHistory& history) : history(history) {}
    PressStops(const PressStops&) = delete;
    PressStops& operator=(const PressStops&) = delete;

    // On the signal's thread: ends the program, unless the printer is being written; then
    // the stop is held and false comes back, and EndIfHeld must follow on the window's
    // thread.
    bool Take(int signalNumber);
    // On the window's thread, just before the first data frame: true when it may be written;
    // a stop that came first ends the program here.
    bool BeginWriting();
    // On the window's thread: a held stop ends the program once the press's ending is
    // recorded, or when no press is under way any more.
    void EndIfHeld();
    // The press is over: until the next one writes, a stop ends the program at once again.
    void PressEnded() { decision.EndWriting(); }

  private:
    [[noreturn]] void End(int signalNumber, const char* circumstance);

    PressHistory& history;
    WritingDecision decision;
};
