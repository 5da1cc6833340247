#include "update/writing_decision.h"

bool WritingDecision::BeginWriting() {
    int expected = kNotWriting;
    return state.compare_exchange_strong(expected, kWriting) || expected == kWriting;
}

bool WritingDecision::Stop(int signalNumber) {
    int expected = kNotWriting;
    if (state.compare_exchange_strong(expected, signalNumber)) {
        return true;
    }
    // Writing, or stopped before writing already: a later stop does not change which came
    // first.
    if (expected != kWriting) {
        return true;
    }
    int none = 0;
    held.compare_exchange_strong(none, signalNumber);
    return false;
}

void WritingDecision::EndWriting() {
    int expected = kWriting;
    state.compare_exchange_strong(expected, kNotWriting);
}
