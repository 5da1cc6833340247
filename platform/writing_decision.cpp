#include "platform/writing_decision.h"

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
    return expected != kWriting;
}

void WritingDecision::EndWriting() {
    int expected = kWriting;
    state.compare_exchange_strong(expected, kNotWriting);
}
