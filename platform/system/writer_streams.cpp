/*
 * Puts stdio streams in front of non-blocking writers by means of fopencookie, whose callback
 * receives each buffer that stdio flushes. ResultStream waits for its reader and records the first
 * failure in delivery, which then stays; MessageStream passes its text on and does not wait.
 */
#include "platform/system/writer_streams.h"

#include <cerrno>

namespace {

// Large enough that a line of a table or a whole summary goes to the writer in one piece.
constexpr std::size_t kResultBuffer = 64 * 1024;
constexpr std::size_t kMessageBuffer = 16 * 1024;

std::FILE* OpenWritingStream(void* self, cookie_write_function_t* write, int mode,
                             std::size_t size) {
    cookie_io_functions_t functions{};
    functions.write = write;
    std::FILE* file = fopencookie(self, "w", functions);
    if (file != nullptr) {
        std::setvbuf(file, nullptr, mode, size);
    }
    return file;
}

}  // namespace

ResultStream::ResultStream(int descriptor, int idleLimitMs)
    : writer(descriptor), idleLimitMs(idleLimitMs) {
    // The stream keeps this address as its cookie, so the object must stay where it is while the
    // stream is open.
    stream.reset(OpenWritingStream(this, &ResultStream::WriteBuffer, _IOFBF, kResultBuffer));
    if (stream == nullptr) {
        delivery = Delivery::NotTaken;
    }
}

ssize_t ResultStream::WriteBuffer(void* self, const char* data, std::size_t size) {
    auto& result = *static_cast<ResultStream*>(self);
    // After the first failure later buffers are refused without reaching the writer, so no text
    // follows a gap.
    if (result.delivery == Delivery::Whole) {
        // Nothing is kept back between buffers, so the writer takes this one whole.
        result.writer.Write(std::string_view(data, size));
        switch (result.writer.Drain(result.idleLimitMs)) {
            case NonBlockingWriter::Drained::All:
                return static_cast<ssize_t>(size);
            case NonBlockingWriter::Drained::Stopped:
                result.delivery = Delivery::Stopped;
                break;
            case NonBlockingWriter::Drained::ReaderIdle:
            case NonBlockingWriter::Drained::Failed:
                result.delivery = Delivery::NotTaken;
                break;
        }
    }
    errno = EIO;
    return -1;
}

ResultStream::Delivery ResultStream::Write(std::string_view text) {
    if (stream == nullptr) {
        return delivery;
    }
    // The count is not needed: a buffer refused during fwrite has already changed delivery, which
    // Flush returns.
    std::fwrite(text.data(), 1, text.size(), stream.get());
    return Flush();
}

ResultStream::Delivery ResultStream::Flush() {
    // WriteBuffer may have noted the reason already; only a failure it did not record becomes
    // NotTaken, so Stopped is not overwritten.
    if (stream != nullptr && std::fflush(stream.get()) == EOF && delivery == Delivery::Whole) {
        delivery = Delivery::NotTaken;
    }
    return delivery;
}

MessageStream::MessageStream() {
    // Line buffering hands a message over when its newline is written, without an explicit flush.
    stream.reset(OpenWritingStream(this, &MessageStream::WriteBuffer, _IOLBF, kMessageBuffer));
}

std::FILE* MessageStream::File() const {
    // Without memory for a stream of its own, standard error as it is.
    return stream != nullptr ? stream.get() : stderr;
}

ssize_t MessageStream::WriteBuffer(void*, const char* data, std::size_t size) {
    if (!StandardErrorWriter().Write(std::string_view(data, size))) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}
