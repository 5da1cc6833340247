// Standard C streams over the writers that never hold the program up
// (platform/system/non_blocking_writer.h), for code that writes with the stdio functions.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/system/non_blocking_writer.h"

// Output that its reader must get whole: a table, a list, a summary. Each buffer of the stream
// is waited for while the reader takes some of it at least every idleLimitMs, however long it
// takes in all; a reader that takes nothing for that long, a reader gone, or a stop signal
// (which ends the wait at once) ends the output there. The stream then fails as on a full
// disk (its error flag is set, fflush gives EOF) and nothing more is written.
class ResultStream {
  public:
    // How the output has gone so far.
    enum class Delivery {
        Whole,
        // The reader took nothing for the limit, or went away.
        NotTaken,
        // A stop signal ended the wait for the reader.
        Stopped,
    };

    // descriptor stays the caller's.
    ResultStream(int descriptor, int idleLimitMs);
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    // Null when no stream could be made (Status then says NotTaken).
    std::FILE* File() const { return stream.get(); }
    // Writes text and flushes the stream.
    Delivery Write(std::string_view text);
    // Writes what the stream holds.
    Delivery Flush();
    Delivery Status() const { return delivery; }

  private:
    static ssize_t WriteBuffer(void* self, const char* data, std::size_t size);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    NonBlockingWriter writer;
    int idleLimitMs;
    Delivery delivery = Delivery::Whole;
    std::unique_ptr<std::FILE, Closer> stream;
};

// Messages for standard error through the process's writer of it: never waits, and a line
// that the reader cannot take is left out, as every message of the program is.
class MessageStream {
  public:
    MessageStream();
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    std::FILE* File() const;

  private:
    static ssize_t WriteBuffer(void* self, const char* data, std::size_t size);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, Closer> stream;
};
