// The printers of the supported model that the device library sees, by their identifiers,
// and the choice of one of them for the opens that follow. Works only with a library that has
// the identifiers; without them every printer is reached by its index alone, as before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PrinterDirectory {
  public:
    // Whether the library has the identifiers.
    static bool Available();
    // Every attached printer of the model, accessible or not, in the order of their indices;
    // whichever printer was chosen by Select, all of them. It starts a series of opens of its
    // own, which clears the reason of an earlier failed open (LastPortDiagnosis).
    static std::vector<std::string> AttachedIds();
    // From now on only the printer with this identifier is device index 0 (whatever else is
    // attached); "" lifts the choice. False when the identifier is not well formed or the
    // library lacks the addition.
    static bool Select(const std::string& id);

    // The identifier of the printer that an open reaches now (device index 0 under the choice
    // in effect); empty when none is attached or the library lacks the identifiers.
    static std::string FirstId();

    // Which of the printers that the choice in effect lets through another program or update
    // holds, from the model that the last count or open selected. It starts no series of
    // opens, so the reason of an earlier failed open (LastPortDiagnosis) stays.
    struct Holds {
        std::size_t attached = 0;
        // Their identifiers, in the order of their indices; empty when the library cannot
        // tell.
        std::vector<std::string> held;
    };
    static Holds HeldPrinters();
};
