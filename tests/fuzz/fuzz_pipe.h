// Pipes for the fuzz targets: a read pipe that hands out the fuzzer's bytes as replies, one
// message per read with the virtual device's rules, and a write pipe that takes every
// frame. Neither is ever released by a close: they live on the target's stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/system/handle.h"

struct FuzzPipe : PlatformHandle {
    FuzzPipe() { ops = &kOps; }

    // Replies still to be read, oldest first.
    std::vector<std::span<const std::uint8_t>> replies;
    std::size_t nextReply = 0;
    std::vector<std::vector<std::uint8_t>> frames;

  private:
    static int Write(PlatformHandle* self, const void* buffer, std::uint32_t count,
                     std::uint32_t* transferred) {
        auto* pipe = static_cast<FuzzPipe*>(self);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        pipe->frames.emplace_back(bytes, bytes + count);
        *transferred = count;
        return 1;
    }

    // A message longer than the buffer fails the read; a shorter one is a short read; with
    // none left the read fails, as one that times out does.
    static int Read(PlatformHandle* self, void* buffer, std::uint32_t count,
                    std::uint32_t* transferred) {
        auto* pipe = static_cast<FuzzPipe*>(self);
        *transferred = 0;
        if (pipe->nextReply >= pipe->replies.size()) {
            return 0;
        }
        const auto reply = pipe->replies[pipe->nextReply++];
        if (reply.size() > count) {
            return 0;
        }
        if (!reply.empty()) {
            std::memcpy(buffer, reply.data(), reply.size());
        }
        *transferred = static_cast<std::uint32_t>(reply.size());
        return 1;
    }

    static void Close(PlatformHandle*) {}

    static constexpr PlatformHandleOps kOps = {&Write, &Read, &Close};
};

// Stops the run as a crash when an expectation about the code under test does not hold.
inline void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}
