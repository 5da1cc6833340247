#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "tests/support/manual_clock.h"

TEST(Clock, ManualClockTakesThePlaceOfTheSystemClockForItsScope) {
    ManualClock manual(0xFFFFFF00u);
    {
        ScopedClock scope(manual);
        EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
        Sleep(0x200);
        // The counter wraps; the unsigned difference is still the elapsed time.
        EXPECT_EQ(GetTickCount(), 0x100u);
        EXPECT_EQ(GetTickCount() - 0xFFFFFF00u, 0x200u);
    }
    EXPECT_EQ(manual.sleeps, std::vector<DWORD>{0x200});
    // Outside the scope the real clock answers again and sleeps go nowhere near the manual one.
    const DWORD before = GetTickCount();
    Sleep(1);
    EXPECT_GE(GetTickCount() - before, 1u);
    EXPECT_EQ(manual.sleeps.size(), 1u);
}

TEST(Clock, ReadingsCanAdvanceTheManualClock) {
    ManualClock manual(10);
    manual.advancePerReading = 5;
    ScopedClock scope(manual);
    EXPECT_EQ(GetTickCount(), 10u);
    EXPECT_EQ(GetTickCount(), 15u);
}
