#include "platform/system/writer_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/system/file_descriptor.h"

namespace {

struct Pipe {
    Pipe() {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) == 0) {
            readEnd.Reset(ends[0]);
            writeEnd.Reset(ends[1]);
        }
    }
    std::string TakeAll() const {
        fcntl(readEnd.Get(), F_SETFL, fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(readEnd.Get(), buffer, sizeof(buffer))) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

TEST(ResultStream, WhatTheStdioFunctionsWriteReachesTheReaderWhole) {
    Pipe pipe;
    ResultStream result(pipe.writeEnd.Get(), 1000);
    std::fprintf(result.File(), "%s %d\n", "PRINTER", 1);
    EXPECT_EQ(result.Flush(), ResultStream::Delivery::Whole);
    EXPECT_EQ(result.Write("{\"command\": \"list\"}\n"), ResultStream::Delivery::Whole);
    EXPECT_EQ(pipe.TakeAll(), "PRINTER 1\n{\"command\": \"list\"}\n");
}

TEST(ResultStream, AReaderThatTakesNothingFailsTheStreamAndIsNotWaitedForAgain) {
    Pipe pipe;
    fcntl(pipe.writeEnd.Get(), F_SETPIPE_SZ, 4096);
    ResultStream result(pipe.writeEnd.Get(), 50);
    // More than the pipe holds: the rest is waited for, and given up.
    EXPECT_EQ(result.Write(std::string(8192, 'x')), ResultStream::Delivery::NotTaken);
    std::fputs("more\n", result.File());
    EXPECT_EQ(std::fflush(result.File()), EOF);
    EXPECT_NE(std::ferror(result.File()), 0);
    // Once read, nothing more comes: the output ended where the reader failed it.
    EXPECT_EQ(pipe.TakeAll().find("more"), std::string::npos);
    EXPECT_EQ(result.Write("later\n"), ResultStream::Delivery::NotTaken);
    EXPECT_EQ(pipe.TakeAll(), "");
}

}  // namespace
