#include "platform/non_blocking_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_descriptor.h"
#include "platform/standard_streams.h"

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
    EXPECT_FALSE(writer.Drain(50));

    // Once read, what was kept goes out whole and in order; the dropped text not at all.
    std::string got = full.ReadAll();
    EXPECT_TRUE(writer.Drain(1000));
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

}  // namespace
