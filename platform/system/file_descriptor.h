// One open file descriptor with one owner: closed when its owner goes away, handed on by a
// move and never copied. Header only: the device library and the emulator hold their
// descriptors with it too.
#pragma once

#include <unistd.h>

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return descriptor; }
    bool Valid() const { return descriptor >= 0; }
    // Closes the descriptor held, if any, and holds this one instead.
    void Reset(int replacement = -1) {
        if (descriptor >= 0 && descriptor != replacement) {
            // Linux releases the descriptor even when close reports EINTR: never retried.
            ::close(descriptor);
        }
        descriptor = replacement;
    }
    // Gives up ownership without closing.
    int Release() {
        const int held = descriptor;
        descriptor = -1;
        return held;
    }

  private:
    int descriptor = -1;
};
