// The printer itself, without any I/O: its versions and status, the faults it was told to
// show, and what it does with each request it takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emulator/faults.h"
#include "emulator/frames.h"
#include "emulator/versions.h"

namespace emulator {

struct PrinterSetup {
    VersionNames versions = OlderVersions();
    std::uint16_t error = 0;
    std::uint16_t printing = 0;
    bool menu = false;
    // The first this many status replies say busy.
    unsigned busyQueries = 0;
};

class Printer {
  public:
    Printer(PrinterSetup setup, Faults faults);

    Outcome Take(const Request& request);

    const VersionNames& Versions() const { return setup.versions; }

  private:
    unsigned Seen(FrameKind kind) const { return seen[static_cast<std::size_t>(kind)]; }

    // What the frame comes to before any fault: its reply or version change, and the line
    // that says what it was.
    Handling Answer(const VersionRequest&) const;
    Handling Answer(const StatusRequest&) const;
    Handling Answer(const EwuCommand&) const;
    Handling Answer(const DataFrame& frame) const;
    Handling Answer(const NotUnderstood& frame) const;

    PrinterSetup setup;
    Faults faults;
    FrameCounts seen{};
};

}  // namespace emulator
