// One open file descriptor with one owner: closed when its owner goes away, handed on by a
// move and never copied.
#pragma once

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
    void Reset(int replacement = -1);
    // Gives up ownership without closing.
    int Release() {
        const int held = descriptor;
        descriptor = -1;
        return held;
    }

  private:
    int descriptor = -1;
};
