// The tries made so far for one arrival of a printer, kept in the service's state directory
// (one small file per USB port), since each try is a start of the service of its own. A
// printer's count goes when it is done with, so its next arrival starts again from the first.
#pragma once

#include <string>

class OnPlugTries {
  public:
    // directory: the service's state directory; kernelName: the printer's USB port, already
    // checked to be one (it names the file).
    OnPlugTries(std::string directory, const std::string& kernelName);

    // The tries made before this one; 0 when none are kept (or the file is not understood).
    int Made() const;
    // Keeps that count; false, with the reason in Error(), when it cannot be written.
    bool Keep(int tries);
    bool Forget();
    const std::string& Error() const { return error; }

  private:
    std::string path;
    std::string error;
};
