// Whether a request to stop came before the printer began to be written, or after: decided
// once, in one atomic step, between the thread that writes and the thread that takes the
// signals, so that neither has to wait for the other (nor for any output) to know.
#pragma once

#include <atomic>

class WritingDecision {
  public:
    // On the writing thread, just before the first write: true when writing may begin (and
    // from now on a stop is only held); false when a stop came first, which then stands.
    bool BeginWriting();
    // On the signal thread: true when the stop came before writing began (writing will not
    // begin now, and the stop ends the run); false when writing has begun, and the stop is
    // to be held until the writing is done with (the first one held is kept, HeldStop).
    bool Stop(int signalNumber);
    // The writing is done with (the next printer of several is not written yet): a stop
    // may end the run again.
    void EndWriting();

    bool Writing() const { return state.load() == kWriting; }
    // The signal of a stop that came before writing, 0 when none did.
    int StopBeforeWriting() const {
        const int now = state.load();
        return now > 0 ? now : 0;
    }

    // The first stop that came while writing, 0 when none did; it stays after EndWriting.
    int HeldStop() const { return held.load(); }

  private:
    static constexpr int kNotWriting = 0;
    static constexpr int kWriting = -1;
    // kNotWriting, kWriting, or the number of the signal that stopped the run first.
    std::atomic<int> state{kNotWriting};
    std::atomic<int> held{0};
};
