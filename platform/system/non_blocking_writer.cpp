#include "platform/system/non_blocking_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/interruption.h"

namespace {

bool WouldWait(int errorNumber) {
    return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK;
}

}  // namespace

NonBlockingWriter::NonBlockingWriter(int descriptor, std::size_t bufferLimit)
    : target(descriptor), limit(bufferLimit) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return;
    }
    if (S_ISSOCK(info.st_mode)) {
        way = Way::Socket;
        return;
    }
    if (!S_ISFIFO(info.st_mode) && isatty(descriptor) != 1) {
        // A file, or a device such as /dev/null: a write there does not wait for a reader.
        return;
    }
    // A pipe or a terminal opened anew is a description of its own, whose O_NONBLOCK leaves
    // the shell's and the other writers' alone.
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    own.Reset(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    way = own.Valid() ? Way::OwnDescriptor : Way::GuardedByPoll;
}

long NonBlockingWriter::WriteSome(const char* data, std::size_t size) const {
    switch (way) {
        case Way::Direct:
            return write(target, data, size);
        case Way::OwnDescriptor:
            return write(own.Get(), data, size);
        case Way::Socket:
            return send(target, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        case Way::GuardedByPoll: {
            // A pipe that reports room takes PIPE_BUF bytes without waiting.
            pollfd entry{target, POLLOUT, 0};
            if (poll(&entry, 1, 0) <= 0 || (entry.revents & POLLOUT) == 0) {
                if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                    errno = EPIPE;
                    return -1;
                }
                errno = EAGAIN;
                return -1;
            }
            return write(target, data, size < PIPE_BUF ? size : PIPE_BUF);
        }
    }
    return -1;
}

void NonBlockingWriter::Push() {
    std::size_t done = 0;
    while (!failed && done < pending.size()) {
        const long written = WriteSome(pending.data() + done, pending.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && WouldWait(errno)) {
            break;
        }
        failed = true;
    }
    pending.erase(0, done);
    if (failed) {
        pending.clear();
    }
}

bool NonBlockingWriter::Write(std::string_view text) {
    const std::lock_guard lock(mutex);
    if (failed) {
        return false;
    }
    Push();
    if (!pending.empty() && pending.size() + text.size() > limit) {
        ++dropped;
        return !failed;
    }
    // A text that goes in only in part is kept to its end, even past the limit, so that no
    // line is torn.
    const std::size_t before = pending.size();
    pending.append(text);
    if (before == 0) {
        Push();
    }
    return !failed;
}

NonBlockingWriter::Drained NonBlockingWriter::Drain(int idleLimitMs) {
    const std::lock_guard lock(mutex);
    const int descriptor = way == Way::OwnDescriptor ? own.Get() : target;
    const DWORD limitMs = idleLimitMs > 0 ? static_cast<DWORD>(idleLimitMs) : 0;
    DWORD lastMoved = GetTickCount();
    for (;;) {
        const std::size_t before = pending.size();
        Push();
        if (failed) {
            return Drained::Failed;
        }
        if (pending.empty()) {
            return Drained::All;
        }
        // The limit is on the reader's silence, not on the whole: a reader that is slow but
        // steady gets everything.
        const DWORD now = GetTickCount();
        if (pending.size() < before) {
            lastMoved = now;
        }
        const DWORD idle = now - lastMoved;
        if (idle >= limitMs) {
            return Drained::ReaderIdle;
        }
        switch (WaitForDescriptorOrStop(descriptor, POLLOUT, static_cast<int>(limitMs - idle))) {
            case StopAwareWait::Stopped:
                return Drained::Stopped;
            case StopAwareWait::TimedOut:
                // The descriptor stayed full for what was left of the limit.
                return Drained::ReaderIdle;
            case StopAwareWait::Ready:
                break;
        }
    }
}

void NonBlockingWriter::Finish(int idleLimitMs) {
    if (Drain(idleLimitMs) != Drained::All) {
        return;
    }
    if (const std::size_t count = DroppedTexts(); count != 0) {
        Write(std::to_string(count) +
              " lines of output were left out: they were not taken in time.\n");
        Drain(idleLimitMs);
    }
}

bool NonBlockingWriter::Failed() const {
    const std::lock_guard lock(mutex);
    return failed;
}

std::size_t NonBlockingWriter::DroppedTexts() const {
    const std::lock_guard lock(mutex);
    return dropped;
}

std::size_t NonBlockingWriter::Pending() const {
    const std::lock_guard lock(mutex);
    return pending.size();
}

NonBlockingWriter& StandardErrorWriter() {
    static NonBlockingWriter writer(STDERR_FILENO);
    return writer;
}

void WriteErrorLine(const std::string& line) {
    StandardErrorWriter().Write(line + "\n");
}
