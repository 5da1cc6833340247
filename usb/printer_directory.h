// The printers of the supported model that the device library sees, by their identifiers,
// and the choice of one of them for the opens that follow. Works only with a library that has
// the identifiers; without them every printer is reached by its index alone, as before.
#pragma once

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
};
