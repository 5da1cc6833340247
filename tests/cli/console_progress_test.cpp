// The console's lines: the progress display as the data goes, the waiting line, the message
// and its reason, how much each verbosity shows, what a failed write does, and when an
// interruption may end the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_host.h"
#include "cli/console_output.h"
#include "cli/interruption_gate.h"
#include "tests/support/child_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scripted_printer.h"
#include "update/lut_update.h"

namespace {

// Standard error stood in for by a temporary file, read back whole.
class CapturedStream {
  public:
    // tmpfile opens the file for both writing and reading and has it removed when it is closed, so
    // nothing is left behind and no name has to be chosen.
    CapturedStream() : file(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file); }
    std::FILE* Get() const { return file; }
    std::string Text() const {
        // On a stream open for both directions, C asks for a flush or a repositioning between
        // writing and reading. Reading on to the end of the file also leaves the stream ready to
        // be written again behind the old text.
        std::fflush(file);
        std::string text;
        std::rewind(file);
        // The character is held in an int because EOF lies outside the range of a byte; in a char,
        // a byte 0xFF could be taken for the end.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    std::FILE* file;
};

// The first value says whether the stream is a terminal, the second how many columns it has; a
// pipe has no width to fit.
constexpr StreamKind kPipe{false, 0};
constexpr StreamKind kTerminal{true, 80};

// Wires up the console side as a chain: the output writes to the captured stream, the gate speaks
// through the output, and the host uses both. A signal that would end the program is only
// recorded, so that a test can go on and look at what happened.
class ConsoleLines : public ::testing::Test {
  protected:
    // Has to come first in a test: until then output, gate and host are null. They are built in
    // this order because each takes references to those before it.
    void Use(StreamKind kind, Verbosity verbosity = Verbosity::Normal) {
        output = std::make_unique<ConsoleOutput>(stream.Get(), kind);
        output->SetVerbosity(verbosity);
        // Stands in for ending the process. Unlike a real end it returns, so the code after a
        // signal keeps running and every further call is recorded as well.
        gate = std::make_unique<InterruptionGate>(
            *output, [this](int number) { endedBy.push_back(number); });
        host = std::make_unique<ConsoleHost>(*output, *gate);
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the output
    // must not outlive the file it writes to.
    CapturedStream stream;
    std::unique_ptr<ConsoleOutput> output;
    std::unique_ptr<InterruptionGate> gate;
    std::unique_ptr<ConsoleHost> host;
    std::vector<int> endedBy;
};

// ---- progress ----

TEST_F(ConsoleLines, PipedProgressFollowsTheDataSentThenTheVerification) {
    Use(kPipe);
    {
        // The inner block destroys the display before the text is compared, so that anything it
        // writes on closing is included.
        const std::unique_ptr<UpdateProgress> progress = host->OpenProgress(1000);
        progress->SetRange(0, 100);
        progress->SetPos(0);
        // Thirteen frames of an image of 19424 bytes: the first of 800, then 1552 each.
        DWORD sent = 0;
        for (const DWORD length : {800u, 1552u, 1552u, 1552u, 1552u, 1552u, 1552u, 1552u, 1552u,
                                   1552u, 1552u, 1552u, 1552u}) {
            // The lines expected below fit the data filling 90 of the 100 points, rounded down:
            // 2352 of 19424 bytes give 10%, 5456 give 25%. The 18% reached at 3904 bytes is not
            // printed, being only 8 points past the last line.
            sent += length;
            progress->DataSent(sent, 19424);
        }
        for (DWORD elapsed = 100; elapsed <= 1000; elapsed += 100) {
            // The wait for verification carries on where the data stopped. The 90% at the last
            // frame is 8 points past 82% and prints nothing; 92% is the next line, reached during
            // this wait.
            progress->VerificationWaited(elapsed, 1000);
        }
        progress->SetPos(99);
        // 100% is printed although it is only 8 points past 92%, a step that was too small for 18%
        // after 10%. The end is shown whatever the distance; 99% just before it is not.
        progress->SetPos(100);
    }
    EXPECT_EQ(stream.Text(),
              "Upgrade: 0%\nUpgrade: 10%\nUpgrade: 25%\nUpgrade: 39%\nUpgrade: 54%\n"
              "Upgrade: 68%\nUpgrade: 82%\nUpgrade: 92%\nUpgrade: 100%\n");
}

TEST_F(ConsoleLines, TheWindowsClockMovesNothingHere) {
    // Begins 256 ms before a 32-bit millisecond count wraps, so the advance of 500 carries it
    // round to 244.
    ManualClock clock(0xFFFFFF00u);
    ScopedClock inPlace(clock);
    Use(kPipe);
    const std::unique_ptr<UpdateProgress> progress = host->OpenProgress(1000);
    progress->SetRange(0, 100);
    progress->StartClock(clock.Now(), 1000);
    clock.Advance(500);
    // Half of the 1000 ms has passed, which would be 50% for a display driven by time. This one
    // prints nothing, as it moves only with the data, the verification and the positions it is
    // given.
    progress->AdvanceByTime();
    EXPECT_EQ(stream.Text(), "");
}

TEST_F(ConsoleLines, OnATerminalTheBarIsRewrittenOnlyWhenThePercentageChanges) {
    Use(kTerminal);
    {
        const std::unique_ptr<UpdateProgress> progress = host->OpenProgress(1000);
        progress->SetRange(0, 200);
        progress->SetPos(0);
        progress->SetPos(1);  // still 0%
        // A message can't share the bar's line: the bar is erased, the message printed, and the
        // bar drawn again below it, even though its percentage is still 0%.
        progress->SetMessage(2025);
        progress->SetPos(100);
    }
    // "\r\x1b[K" returns to the first column and erases to the end of the line, so that a shorter
    // text leaves no rest of a longer one. At position 100 of 200, half of the 30 cells are
    // filled.
    const std::string empty = "Upgrade [" + std::string(30, '.') + "]   0%";
    const std::string half = "Upgrade [" + std::string(15, '#') + std::string(15, '.') + "]  50%";
    EXPECT_EQ(stream.Text(), empty + "\r\x1b[KUpdating...\nDo not power off the printer.\n" +
                                 empty + "\r\x1b[K" + half + "\n");
}

// A width in columns and the line that BarLine must make of it at 50%.
struct BarCase {
    int width;
    const char* expected;
};

TEST(BarLine, FitsTheWidthItIsGiven) {
    // Name, brackets and percentage take 15 columns, and the cells get the rest, up to 30. Width
    // 30 leaves 15 cells, of which 7 are filled since 7.5 is rounded down; width 25 leaves 10.
    // Width 24 would leave 9, too few, so the bar is dropped, and at width 8 the name goes too.
    const BarCase cases[] = {
        {79, "Upgrade [###############...............]  50%"},
        {30, "Upgrade [#######........]  50%"},
        {25, "Upgrade [#####.....]  50%"},
        {24, "Upgrade  50%"},
        {8, "50%"},
    };
    for (const BarCase& row : cases) {
        const std::string line = ConsoleProgress::BarLine("Upgrade", 50, row.width);
        EXPECT_EQ(line, row.expected) << row.width;
        EXPECT_LE(static_cast<int>(line.size()), row.width) << row.width;
    }
    // Ten cells at the least, full at 100.
    EXPECT_EQ(ConsoleProgress::BarLine("Upgrade", 100, 25), "Upgrade [##########] 100%");
}

TEST_F(ConsoleLines, AStatusLineIsCutToTheTerminalsWidth) {
    // Of the 20 columns 19 are used, which cuts the text inside "printer". No newline follows,
    // because a status line stays open to be rewritten.
    Use(StreamKind{true, 20});
    host->WaitingForPrinter(1500, 20000);
    // One column is left for the cursor, so that the line never wraps.
    EXPECT_EQ(stream.Text(), "Waiting for the pri");
}

// ---- waiting for a busy printer ----

TEST_F(ConsoleLines, PipedTheWaitingLineComesAtOnceThenEveryFiveSeconds) {
    Use(kPipe);
    // The steps of 550 ms never hit a five-second mark exactly, which shows how the next line is
    // timed. Lines come at the first call past 5, 10 and 15 s: 5500, 10450 and 15400 ms. Counting
    // five seconds from the line at 5500 would skip 10450 and wait for 11000. The last call is at
    // 19800 ms, so there is no fifth line.
    for (DWORD elapsed = 0; elapsed <= 20000; elapsed += 550) {
        host->WaitingForPrinter(elapsed, 20000);
    }
    const std::string text = stream.Text();
    EXPECT_EQ(Occurrences(text, "Waiting for the printer to become ready"), 4u) << text;
    for (const char* shown :
         {": 0.0 s of 20 s\n", ": 5.5 s of 20 s\n", ": 10.4 s of 20 s\n", ": 15.4 s of 20 s\n"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << text;
    }
}

TEST_F(ConsoleLines, OnATerminalTheWaitingLineIsRewrittenAndStaysWhenTheRunGoesOn) {
    Use(kTerminal);
    host->WaitingForPrinter(50, 20000);
    host->WaitingForPrinter(600, 20000);
    // A lasting line ends the status line with a newline where others would erase it, so the final
    // state of the wait remains readable above "Before:".
    host->ShowVersions("SLTA7170", "SLTA7180");
    EXPECT_EQ(stream.Text(),
              "Waiting for the printer to become ready (it reports busy): 0.0 s of 20 s"
              "\r\x1b[KWaiting for the printer to become ready (it reports busy): 0.6 s of 20 s"
              "\nBefore: SLTA7170\n");
}

// ---- messages, reasons, verbosity ----

TEST(MessageLine, TheCaptionIsNotSaidTwice) {
    // The text already begins with its caption, so it is returned unchanged. Otherwise caption and
    // text are joined with a colon, as in the two cases below.
    EXPECT_EQ(ConsoleHost::MessageLine("Success!", "Success!\nThis DATA was downloaded."),
              "Success!\nThis DATA was downloaded.");
    EXPECT_EQ(ConsoleHost::MessageLine("Error", "Failed!"), "Error: Failed!");
    EXPECT_EQ(ConsoleHost::MessageLine("Version Check", "DATA in the printer is the newest."),
              "Version Check: DATA in the printer is the newest.");
}

TEST_F(ConsoleLines, TheReasonFollowsItsMessage) {
    Use(kPipe);
    // The reason is given first and kept back until the message is shown, which then prints it
    // underneath. The escape byte in it comes out as '?', so "[2J" stays plain text and can't
    // clear the screen.
    host->ShowReason("The printer stayed busy for 20 s.\x1b[2J");
    host->ShowMessage(2008);
    EXPECT_EQ(stream.Text(),
              "Error: Failed!\nPlease turn the printer OFF and then ON, and download again.\n"
              "The printer stayed busy for 20 s.?[2J\n");
}

// The normal column stands for lines shown unless the run is quiet, the detail column for those
// shown only when it is verbose.
struct VerbosityCase {
    const char* name;
    Verbosity verbosity;
    bool normal;
    bool detail;
};

TEST_F(ConsoleLines, EachVerbosityShowsItsLines) {
    const VerbosityCase cases[] = {
        {"quiet", Verbosity::Quiet, false, false},
        {"normal", Verbosity::Normal, true, false},
        {"verbose", Verbosity::Verbose, true, true},
    };
    for (const VerbosityCase& row : cases) {
        // Each row gets a stream and a host of its own: Text returns all that was ever written, so
        // on a shared stream the lines of one verbosity would count for the next.
        CapturedStream own;
        ConsoleOutput lines(own.Get(), kTerminal);
        lines.SetVerbosity(row.verbosity);
        InterruptionGate ownGate(lines, [](int) {});
        ConsoleHost ownHost(lines, ownGate);
        ownHost.ShowVersions("SLTA7170", "SLTA7180");
        ownHost.WaitingForPrinter(0, 20000);
        ownHost.FrameMoved({true, "EWU command", 4, 4, 0});
        ownHost.ShowMessage(2024);
        // Placed after message 2024 and before 2008 because a reason belongs to the message that
        // follows it; the check at the end of the loop looks for it right below the failure.
        ownHost.ShowReason("why");
        ownHost.ShowMessage(2008);
        const std::string text = own.Text();
        EXPECT_EQ(text.find("Before: SLTA7170") != std::string::npos, row.normal) << row.name;
        EXPECT_EQ(text.find("Waiting for") != std::string::npos, row.normal) << row.name;
        EXPECT_EQ(text.find("Success!") != std::string::npos, row.normal) << row.name;
        EXPECT_EQ(text.find("sent EWU command: 4 of 4 bytes") != std::string::npos, row.detail)
            << row.name;
        // The failure and its reason, whatever the verbosity.
        EXPECT_NE(text.find("download again.\nwhy\n"), std::string::npos) << row.name << text;
    }
}

TEST(TraceLine, NamesTheFrameItsLengthAndTimes) {
    // After the name come the frame's full length, the bytes moved and the milliseconds taken. The
    // time since the start is padded to six places, so that 1234 and 7 line up in a column.
    EXPECT_EQ(ConsoleHost::TraceLine({true, "ST1 data frame, segment 0x02", 2064, 2064, 1},
                                     std::chrono::milliseconds(1234)),
              "[  1234 ms] sent ST1 data frame, segment 0x02: 2064 of 2064 bytes in 1 ms");
    // Only 0 of the 124 bytes arrived, and the line says so with ", failed" at its end.
    EXPECT_EQ(ConsoleHost::TraceLine({false, "version reply", 124, 0, 5001},
                                     std::chrono::milliseconds(7)),
              "[     7 ms] read version reply: 0 of 124 bytes in 5001 ms, failed");
}

TEST(ConsoleOutputWrites, AFailedWriteIsNotedAndNothingMoreIsTried) {
    // On Linux every write to this device fails as if the disk were full, while opening it
    // succeeds.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    {
        ConsoleOutput lines(full, kPipe);
        EXPECT_FALSE(lines.WriteFailed());
        // So short a line would normally sit in the stream's buffer, where no error shows up. That
        // the failure is known right afterwards requires the line to be pushed out before Line
        // returns.
        lines.Line("Before: SLTA7170");
        EXPECT_TRUE(lines.WriteFailed());
        lines.Line("After:  SLTA7180");
        EXPECT_TRUE(lines.WriteFailed());
    }
    std::fclose(full);
}

// ---- interruptions ----

TEST_F(ConsoleLines, ASignalBeforeWritingEndsTheRunAndWritingNeverBegins) {
    Use(kPipe);
    const std::unique_ptr<UpdateProgress> progress = host->OpenProgress(1000);
    // The progress display is open, but no data frame has gone: a signal still ends the run.
    gate->Deliver(SIGTERM);
    EXPECT_EQ(endedBy, std::vector<int>{SIGTERM});
    // The update then asks to begin writing and is refused; the run ends with that signal.
    EXPECT_FALSE(host->BeginWriting());
    // The refusal must not leave a hold behind, or later signals would be put off for an update
    // that never writes.
    EXPECT_FALSE(gate->HoldingOff());
    // The second entry comes from the refused BeginWriting, which ends the run with the signal
    // delivered earlier. It can be seen here only because the recording callback returned the
    // first time.
    EXPECT_EQ(endedBy, (std::vector<int>{SIGTERM, SIGTERM}));
}

TEST_F(ConsoleLines, OnceWritingHasBegunASignalIsOnlyNotedOnce) {
    Use(kPipe);
    const std::unique_ptr<UpdateProgress> progress = host->OpenProgress(1000);
    // From here on the gate holds signals back instead of ending the run, since stopping in the
    // middle of the data would leave the printer half written.
    EXPECT_TRUE(host->BeginWriting());
    EXPECT_TRUE(gate->HoldingOff());
    gate->Deliver(SIGINT);
    gate->Deliver(SIGHUP);
    EXPECT_TRUE(endedBy.empty());
    // The first signal is the one kept: the later SIGHUP neither replaces SIGINT nor prints a
    // second notice.
    EXPECT_EQ(gate->HeldSignal(), SIGINT);
    EXPECT_EQ(stream.Text(),
              "SIGINT received: the update cannot be interrupted now. It ends once the versions "
              "written have been read back and verified.\n");
}

TEST_F(ConsoleLines, ASignalAfterTheRunHasItsOutcomeChangesNothing) {
    Use(kPipe);
    {
        // The hold lasts as long as this object, so it needs a name; an unnamed result would be
        // destroyed at the end of the statement.
        const auto hold = gate->Hold();
        // Called while the hold is still in place. Its effect outlasts the block: the signal
        // delivered afterwards, with nothing held any more, neither ends the run nor prints a
        // line.
        gate->Finish();
    }
    gate->Deliver(SIGINT);
    EXPECT_TRUE(endedBy.empty());
    EXPECT_EQ(stream.Text(), "");
}

// ---- whether the printer was written ----

// A whole update through the console's host against a scripted printer that takes only part
// of the first data frame: the part that went out has changed the printer.
TEST_F(ConsoleLines, AFirstDataFrameWrittenInPartCountsAsWritten) {
    const ScopedCurrentDirectory away;
    ManualClock clock(100000);
    const ScopedClock clockInPlace(clock);
    ScriptedUsb usb;
    const ScopedUsbLibrary installed(usb);
    ScriptedDevice& printer = scripted_printer::AttachReadyPrinter(usb);
    // The version request is the last frame before the first data frame.
    scripted_printer::OnNthFrame(printer, 1, scripted_printer::IsVersionRequest,
                                 [](ScriptedDevice& device) { device.ShortenNextWrite(100); });
    Use(kPipe);
    CLutUpdate update(*host);
    update.Initialise();
    // The short write makes the download fail with 2008, the message that the tests above see
    // printed as "Error: Failed!".
    EXPECT_EQ(update.Download(), 2008u);
    // The printer took the first hundred bytes of the first data frame, and nothing after.
    ASSERT_FALSE(printer.frames.empty());
    EXPECT_EQ(printer.frames.back().size(), 100u);
    // Failure and written go together here: the report must not suggest an untouched printer only
    // because no data frame went out whole.
    EXPECT_TRUE(update.Report().written);
}

TEST(PrintableText, ControlBytesFromThePrinterCannotReachTheTerminal) {
    EXPECT_EQ(PrintableText("SLTA7180"), "SLTA7180");
    // The replacement works byte by byte: escape and delete become one '?' each, and the two bytes
    // 0xC3 0xA9, a single letter in UTF-8, become two. Text outside ASCII is therefore lost, while
    // the length in bytes stays the same.
    EXPECT_EQ(PrintableText("\x1b[2J\x7f\xc3\xa9"), "?[2J???");
}

}  // namespace
