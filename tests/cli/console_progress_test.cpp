// The console's progress display and its lines, and when an interruption may end the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_host.h"
#include "cli/console_output.h"
#include "cli/interruption_gate.h"
#include "platform/interruption.h"
#include "tests/support/manual_clock.h"

namespace {

// Standard error stood in for by a temporary file, read back whole.
class CapturedStream {
  public:
    CapturedStream() : file(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file); }
    std::FILE* Get() const { return file; }
    std::string Text() const {
        std::fflush(file);
        std::string text;
        std::rewind(file);
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    std::FILE* file;
};

class ConsoleProgressTest : public ::testing::Test {
  protected:
    std::unique_ptr<ConsoleOutput> MakeOutput(bool terminal) {
        return std::make_unique<ConsoleOutput>(stream.Get(), terminal);
    }

    CapturedStream stream;
    InterruptionSignals signals;
    std::vector<int> endedBy;
};

TEST_F(ConsoleProgressTest, PipedItWritesALineForEachMoveOfTenOrMoreAndAtTheEnd) {
    const auto output = MakeOutput(false);
    InterruptionGate gate(signals, *output, [this](int number) { endedBy.push_back(number); });
    {
        ConsoleProgress progress(*output, gate, "Upgrade");
        progress.SetRange(0, 100);
        for (const int pos : {0, 5, 9, 10, 19, 25, 34, 35, 99, 100, 100}) {
            progress.SetPos(pos);
        }
    }
    EXPECT_EQ(stream.Text(),
              "Upgrade: 0%\nUpgrade: 10%\nUpgrade: 25%\nUpgrade: 35%\nUpgrade: 99%\n"
              "Upgrade: 100%\n");
}

TEST_F(ConsoleProgressTest, OnATerminalTheLineIsRewrittenOnlyWhenThePercentageChanges) {
    const auto output = MakeOutput(true);
    InterruptionGate gate(signals, *output, [this](int number) { endedBy.push_back(number); });
    {
        ConsoleProgress progress(*output, gate, "Upgrade");
        progress.SetRange(0, 200);
        progress.SetPos(0);
        progress.SetPos(1);  // still 0%
        progress.SetMessage(2025);
        progress.SetPos(100);
    }
    const std::string empty = "Upgrade [" + std::string(30, '.') + "]   0%";
    const std::string half = "Upgrade [" + std::string(15, '#') + std::string(15, '.') + "]  50%";
    EXPECT_EQ(stream.Text(), empty + "\r\x1b[KUpdating...\nDo not power off the printer.\n" +
                                 empty + "\r\x1b[K" + half + "\n");
}

TEST_F(ConsoleProgressTest, TheBarFollowsTheClockAsTheWindowsDoes) {
    ManualClock clock(0xFFFFFF00u);
    ScopedClock inPlace(clock);
    const auto output = MakeOutput(false);
    InterruptionGate gate(signals, *output, [this](int number) { endedBy.push_back(number); });
    ConsoleProgress progress(*output, gate, "Upgrade");
    progress.SetRange(0, 100);
    progress.StartClock(clock.Now(), 1000);
    // Across the wrap of the counter: 500 ms is half the clock.
    clock.Advance(500);
    progress.AdvanceByTime();
    // At or past the whole duration the bar is not moved.
    clock.Advance(500);
    progress.AdvanceByTime();
    EXPECT_EQ(stream.Text(), "Upgrade: 50%\n");
}

TEST_F(ConsoleProgressTest, ASignalEndsTheRunBeforeWritingAndIsOnlyNotedOnceAfter) {
    ASSERT_TRUE(signals.Valid());
    const auto output = MakeOutput(false);
    InterruptionGate gate(signals, *output, [this](int number) { endedBy.push_back(number); });
    gate.SafePoint();
    EXPECT_TRUE(endedBy.empty());

    raise(SIGTERM);
    gate.Wait(0);
    EXPECT_EQ(endedBy, std::vector<int>{SIGTERM});

    ConsoleHost host(*output, gate);
    const std::unique_ptr<UpdateProgress> progress = host.OpenProgress(1000);
    EXPECT_TRUE(gate.HoldingOff());
    raise(SIGINT);
    progress->AdvanceByTime();
    raise(SIGHUP);
    gate.SafePoint();
    EXPECT_EQ(endedBy, std::vector<int>{SIGTERM});
    EXPECT_EQ(gate.HeldSignal(), SIGINT);
    EXPECT_EQ(stream.Text(),
              "SIGINT received: the update cannot be interrupted now. It ends once the versions "
              "written have been read back and verified.\n");
}

TEST(PrintableText, ControlBytesFromThePrinterCannotReachTheTerminal) {
    EXPECT_EQ(PrintableText("SLTA7180"), "SLTA7180");
    EXPECT_EQ(PrintableText("\x1b[2J\x7f\xc3\xa9"), "?[2J???");
}

}  // namespace
