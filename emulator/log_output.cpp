/*
 * Writes log lines without blocking, by a way chosen once from the descriptor's type: send for a
 * socket, a non-blocking open for a pipe or terminal, plain write otherwise. Line first pushes out
 * the tail of an earlier line, then writes the new one and keeps what did not fit. Nothing else
 * retries the tail, so it moves on only with the next call of Line.
 */
#include "emulator/log_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace emulator {

LogOutput::LogOutput(int descriptor) : descriptor(descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return;
    }
    if (S_ISSOCK(status.st_mode)) {
        // A socket cannot be opened again through /proc, so WriteSome asks for no waiting on each
        // send instead.
        isSocket = true;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        // A pipe or terminal is shared with whoever started us; a fresh open of it can be
        // non-blocking without changing how anybody else's writes behave.
        const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
        reopened.Reset(open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (reopened.Valid()) {
            this->descriptor = reopened.Get();
        } else if (S_ISFIFO(status.st_mode)) {
            // The flag belongs to the open pipe and is shared with its other holders, so this is
            // only the fallback when the reopen failed.
            const int flags = fcntl(descriptor, F_GETFL);
            if (flags >= 0) {
                fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
            }
        }
    }
    // A regular file takes every write at once.
}

std::size_t LogOutput::WriteSome(std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = isSocket
                                  ? send(descriptor, text.data() + written, text.size() - written,
                                         MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(descriptor, text.data() + written, text.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // A full output and a real error end alike: the caller sees a short count.
            break;
        }
    }
    return written;
}

bool LogOutput::FinishWaiting() {
    waiting.erase(0, WriteSome(waiting));
    return waiting.empty();
}

void LogOutput::Line(std::string_view line) {
    if (!FinishWaiting()) {
        // Writing now would put this line into the middle of the unfinished one.
        ++leftOut;
        return;
    }
    std::string text;
    if (leftOut > 0) {
        text = "(" + std::to_string(leftOut) + " lines left out: the output was not taking them)\n";
    }
    text.append(line);
    text.push_back('\n');
    const std::size_t written = WriteSome(text);
    if (written == 0) {
        // The notice was not written either, but leftOut still holds its count, so the next call
        // builds it again.
        ++leftOut;
        return;
    }
    // Even a partial write clears the count, because the rest of the notice is kept in waiting.
    leftOut = 0;
    waiting.assign(text, written);
}

}  // namespace emulator
