// Checks of the device library's bound on a transfer, the same for each of its backends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

#include "tests/support/printer_bytes.h"
#include "usb/printer_port.h"

using SteadyClock = std::chrono::steady_clock;

inline double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A transfer that fails at once ends well within this; one that waited for the limit of 5 s
// would take all of it.
constexpr double kAtOnceSeconds = 2.5;
// A transfer, or an open, bounded by the limit ends within this: time enough for a slow,
// loaded machine to come back from the wait, and short of the 10 s that a second wait of the
// limit would make.
constexpr double kLimitAndWakingSeconds = 6.5;

// Sends the request over the open port to a printer that never answers it: the read of the
// reply fails once the limit of 5 s has passed, not sooner and not much later.
inline void ExpectReadFailsAfterTheLimit(CPrinterPort& port, const Bytes& request,
                                         std::size_t replyLength) {
    ASSERT_EQ(port.Write(request.data(), static_cast<DWORD>(request.size())), request.size());
    Bytes reply(replyLength);
    const auto start = SteadyClock::now();
    EXPECT_EQ(port.Read(reply.data(), static_cast<DWORD>(replyLength)), 0u);
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 4.9);
    EXPECT_LE(waited, kLimitAndWakingSeconds);
    EXPECT_EQ(port.lastError, kPortTransferFailed);
}
