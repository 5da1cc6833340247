// Lines for the person watching the emulator, written so that a reader who falls behind, or
// never reads at all, can never hold the printer up: what the output cannot take at once is
// left out, counted, and the count is shown once the output takes lines again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/file_descriptor.h"

namespace emulator {

class LogOutput {
  public:
    // Writes to descriptor (standard output or standard error) without ever waiting on it.
    explicit LogOutput(int descriptor);
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // One line; the line feed is added.
    void Line(std::string_view line);

  private:
    // Writes what it can of text now; how much that was.
    std::size_t WriteSome(std::string_view text);
    // Finishes a line begun earlier; false while some of it still waits.
    bool FinishWaiting();

    int descriptor;
    // Its own non-blocking open of the same pipe or terminal, where one could be made.
    FileDescriptor reopened;
    bool isSocket = false;
    // The rest of a line that the output took only part of: lines are never cut.
    std::string waiting;
    // Lines left out since the output last took one.
    std::uint64_t leftOut = 0;
};

}  // namespace emulator
