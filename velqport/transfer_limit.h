// The longest that one transfer, or one whole open, may take, whichever backend carries it.
#pragma once

#include <chrono>

namespace velqport {

constexpr std::chrono::milliseconds kTransferLimit = std::chrono::seconds(5);

}  // namespace velqport
