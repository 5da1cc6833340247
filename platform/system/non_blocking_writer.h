// Output that never holds a program up: a writer to a descriptor (standard error, say) that
// writes what the reader takes at once, keeps what it does not take in a small buffer, and
// drops whole texts once that is full. A reader that stops reading, or a terminal that is
// stopped, then costs lines of output, never the program's own timing. Where the program does
// wait for its reader (Drain), the wait is bounded by how long the reader takes nothing, on
// the process's clock, and a stop signal ends it at once (platform/system/interruption.h).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/file_descriptor.h"

class NonBlockingWriter {
  public:
    // The most that is kept back for a reader that is behind.
    static constexpr std::size_t kDefaultBufferLimit = 16 * 1024;

    // descriptor stays the caller's; it is written through a descriptor of the writer's own
    // where the writer can open one that does not wait (a pipe, a terminal), without changing
    // the flags that the caller's descriptor shares with other processes.
    explicit NonBlockingWriter(int descriptor, std::size_t bufferLimit = kDefaultBufferLimit);
    NonBlockingWriter(const NonBlockingWriter&) = delete;
    NonBlockingWriter& operator=(const NonBlockingWriter&) = delete;

    // Writes text, or as much of it as goes now and keeps the rest; when what is kept back
    // would go past the limit the text is dropped whole. Never waits. False once a write has
    // failed (a reader gone, a full disk): nothing more is written then.
    bool Write(std::string_view text);
    // What a wait for the reader came to.
    enum class Drained {
        // All that was kept back is written.
        All,
        // The reader took nothing for the whole limit; what is kept back stays kept.
        ReaderIdle,
        // A write failed (see Failed).
        Failed,
        // A stop signal has reached the process: nobody is waited for any more.
        Stopped,
    };
    // Writes what is kept back, waiting while the reader takes some of it at least every
    // idleLimitMs, however long that takes in all.
    Drained Drain(int idleLimitMs);

    // At the end of the program's work: what is kept back, then, when texts were dropped,
    // one line that says how many, each waited for as Drain does.
    void Finish(int idleLimitMs);

    bool Failed() const;
    // How many texts were dropped whole, and how many bytes are still kept back.
    std::size_t DroppedTexts() const;
    std::size_t Pending() const;

  private:
    // Moves what is kept back to the descriptor as far as it takes it without waiting.
    void Push();
    long WriteSome(const char* data, std::size_t size) const;

    enum class Way { Direct, OwnDescriptor, Socket, GuardedByPoll };

    int target;
    FileDescriptor own;
    Way way = Way::Direct;
    std::size_t limit;
    mutable std::mutex mutex;
    std::string pending;
    std::size_t dropped = 0;
    bool failed = false;
};

// The writer of this process's standard error, made on first use, for every line that a
// program writes there while it works with a printer.
NonBlockingWriter& StandardErrorWriter();
// One line (its line break added) to standard error through that writer.
void WriteErrorLine(const std::string& line);
