// The interruption gate's hold let go of for the length of a scope, and taken again at its
// end: the update and the look at the printers run without it, so that a signal that comes
// meanwhile ends the run at once.
#pragma once

#include <mutex>

class ReleasedHold {
  public:
    explicit ReleasedHold(std::unique_lock<std::mutex>& hold) : hold(hold) { hold.unlock(); }
    ~ReleasedHold() { hold.lock(); }
    ReleasedHold(const ReleasedHold&) = delete;
    ReleasedHold& operator=(const ReleasedHold&) = delete;

  private:
    std::unique_lock<std::mutex>& hold;
};
