/*
 * Checks that a stop signal and the start of writing exclude each other: whichever reaches a
 * WritingDecision first wins, and the loser learns it from a false return. The first test takes
 * both orders on one thread, through a stop held during writing and its end by EndWriting. The
 * second lets two threads race over a fresh object in every round.
 */
#include "update/writing_decision.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

TEST(WritingDecision, AStopBeforeWritingStandsAndOneAfterIsHeld) {
    WritingDecision before;
    EXPECT_TRUE(before.Stop(SIGTERM));
    EXPECT_FALSE(before.BeginWriting());
    EXPECT_FALSE(before.Writing());
    // A second signal does not change which came first.
    EXPECT_TRUE(before.Stop(SIGINT));
    EXPECT_EQ(before.StopBeforeWriting(), SIGTERM);

    WritingDecision after;
    EXPECT_TRUE(after.BeginWriting());
    EXPECT_FALSE(after.Stop(SIGHUP));
    EXPECT_FALSE(after.Stop(SIGINT));
    EXPECT_TRUE(after.Writing());
    EXPECT_EQ(after.StopBeforeWriting(), 0);
    EXPECT_EQ(after.HeldStop(), SIGHUP);
    // Done with one printer, before the next: a stop ends the run again.
    after.EndWriting();
    EXPECT_TRUE(after.Stop(SIGHUP));
    EXPECT_FALSE(after.BeginWriting());
}

TEST(WritingDecision, ARaceOfStopAndWritingHasExactlyOneWinner) {
    for (int round = 0; round < 2000; ++round) {
        WritingDecision decision;
        std::atomic<bool> go{false};
        bool stopWon = false;
        bool writingWon = false;
        std::thread stopper([&] {
            while (!go.load()) {
            }
            stopWon = decision.Stop(SIGTERM);
        });
        go.store(true);
        writingWon = decision.BeginWriting();
        // The join also makes the thread's write to the plain bool stopWon visible to the checks
        // below.
        stopper.join();
        ASSERT_NE(stopWon, writingWon) << "round " << round;
        EXPECT_EQ(decision.Writing(), writingWon);
        EXPECT_EQ(decision.StopBeforeWriting(), stopWon ? SIGTERM : 0);
    }
}

}  // namespace
