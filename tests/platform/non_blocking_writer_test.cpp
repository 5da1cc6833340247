#include "platform/system/non_blocking_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/file_descriptor.h"
#include "platform/system/interruption.h"
#include "platform/system/standard_streams.h"

namespace {

// A pipe of one page, filled up to within a few bytes of full, that nobody reads yet.
struct FullPipe {
    FullPipe() {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        readEnd.Reset(ends[0]);
        writeEnd.Reset(ends[1]);
        const int size = fcntl(writeEnd.Get(), F_SETPIPE_SZ, 4096);
        const std::string filler(static_cast<std::size_t>(size > 0 ? size : 65536) - 60, 'x');
        filled = write(writeEnd.Get(), filler.data(), filler.size()) ==
                 static_cast<ssize_t>(filler.size());
    }
    std::string ReadAll() const {
        std::string text;
        char buffer[4096];
        const int flags = fcntl(readEnd.Get(), F_GETFL);
        fcntl(readEnd.Get(), F_SETFL, flags | O_NONBLOCK);
        for (ssize_t got; (got = read(readEnd.Get(), buffer, sizeof(buffer))) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    bool filled = false;
};

TEST(NonBlockingWriter, KeepsWhatAFullPipeDoesNotTakeAndDropsPastItsLimit) {
    FullPipe full;
    ASSERT_TRUE(full.filled);
    NonBlockingWriter writer(full.writeEnd.Get(), 200);
    const std::string line = "Before: SLTA7170 and a little more than sixty bytes in all.....\n";
    ASSERT_GT(line.size(), 60u);
    // Returns at once though the pipe cannot take the line whole.
    EXPECT_TRUE(writer.Write(line));
    EXPECT_GT(writer.Pending(), 0u);
    EXPECT_TRUE(writer.Write("second\n"));
    EXPECT_EQ(writer.DroppedTexts(), 0u);
    const std::string big(300, '#');
    EXPECT_TRUE(writer.Write(big));
    EXPECT_EQ(writer.DroppedTexts(), 1u);
    EXPECT_EQ(writer.Drain(50), NonBlockingWriter::Drained::ReaderIdle);

    // Once read, what was kept goes out whole and in order; the dropped text not at all.
    std::string got = full.ReadAll();
    EXPECT_EQ(writer.Drain(1000), NonBlockingWriter::Drained::All);
    got += full.ReadAll();
    EXPECT_NE(got.find(line + "second\n"), std::string::npos);
    EXPECT_EQ(got.find('#'), std::string::npos);

    writer.Finish(1000);
    EXPECT_NE(full.ReadAll().find("1 lines of output were left out"), std::string::npos);
}

TEST(NonBlockingWriter, AReaderGoneIsAFailureAndEndsTheWriting) {
    // As the programs have it: a write to a pipe without a reader fails with EPIPE.
    IgnoreBrokenPipes();
    FullPipe pipe;
    pipe.readEnd.Reset();
    NonBlockingWriter writer(pipe.writeEnd.Get());
    EXPECT_FALSE(writer.Write("line\n"));
    EXPECT_TRUE(writer.Failed());
    EXPECT_FALSE(writer.Write("more\n"));
}

TEST(NonBlockingWriter, ATextLongerThanTheBufferIsKeptWholeWhenNothingElseIsKept) {
    FullPipe full;
    ASSERT_TRUE(full.filled);
    NonBlockingWriter writer(full.writeEnd.Get(), 200);
    const std::string summary = "{" + std::string(500, 's') + "}\n";
    EXPECT_TRUE(writer.Write(summary));
    EXPECT_EQ(writer.DroppedTexts(), 0u);
    EXPECT_EQ(writer.Pending(), summary.size());
    // Behind it, past the limit, a text is dropped whole.
    EXPECT_TRUE(writer.Write("after\n"));
    EXPECT_EQ(writer.DroppedTexts(), 1u);

    std::string got = full.ReadAll();
    EXPECT_EQ(writer.Drain(1000), NonBlockingWriter::Drained::All);
    got += full.ReadAll();
    EXPECT_NE(got.find(summary), std::string::npos);
    EXPECT_EQ(got.find("after"), std::string::npos);
}

// A clock that a reading thread moves on while the writer's thread waits.
class SharedManualClock final : public Clock {
  public:
    DWORD TickCount() override { return now.load(); }
    void Sleep(DWORD milliseconds) override { now += milliseconds; }

    std::atomic<DWORD> now{0};
};

TEST(NonBlockingWriter, AReaderThatIsSlowButSteadyGetsEverythingHoweverLongItTakesInAll) {
    FullPipe full;
    ASSERT_TRUE(full.filled);
    SharedManualClock clock;
    const ScopedClock inUse(clock);
    // Sixteen pipes' worth, which the reader takes a page at a time, 3 s of the clock apart:
    // 48 s in all, never 10 s without taking some.
    const std::string text(16 * 4096, 'r');
    // The writer writes through a descriptor of its own: it goes before the reader is joined,
    // so that the reader sees the end.
    auto writer = std::make_unique<NonBlockingWriter>(full.writeEnd.Get(), text.size());
    ASSERT_TRUE(writer->Write(text));
    full.writeEnd.Reset();
    std::size_t taken = 0;
    std::thread reader([&] {
        char page[4096];
        for (ssize_t got; (got = read(full.readEnd.Get(), page, sizeof(page))) > 0;) {
            taken += static_cast<std::size_t>(got);
            clock.Sleep(3000);
        }
    });
    const NonBlockingWriter::Drained drained = writer->Drain(10000);
    writer.reset();
    reader.join();
    EXPECT_EQ(drained, NonBlockingWriter::Drained::All);
    EXPECT_GT(clock.now.load(), 10000u);
    EXPECT_EQ(taken, 4096 - 60 + text.size());
}

// In a process of its own (the stop signals stay blocked where they were redirected): a stop
// that has come ends the wait for a reader that takes nothing at once, whether it still waits
// to be taken or the program's watcher has taken it.
void WaitForAReaderThatNeverReads(bool takenFirst) {
    InterruptionSignals signals;
    FullPipe full;
    NonBlockingWriter writer(full.writeEnd.Get());
    writer.Write(std::string(1000, 'w'));
    if (!full.filled || !signals.Valid() ||
        writer.Drain(20) != NonBlockingWriter::Drained::ReaderIdle) {
        std::_Exit(2);
    }
    std::thread watcher;
    if (takenFirst) {
        watcher = std::thread([&] {
            if (signals.Wait(60000) != SIGTERM) {
                std::_Exit(3);
            }
        });
    }
    kill(getpid(), SIGTERM);
    // Far longer than the test allows itself: only the stop can end it in time.
    const NonBlockingWriter::Drained drained = writer.Drain(60000);
    if (watcher.joinable()) {
        watcher.join();
    }
    std::_Exit(
        drained == NonBlockingWriter::Drained::Stopped && ArrivedStopSignal() == SIGTERM ? 0 : 4);
}

TEST(NonBlockingWriterDeathTest, AStopEndsTheWaitForTheReaderAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WaitForAReaderThatNeverReads(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WaitForAReaderThatNeverReads(true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
