// Owns one file descriptor and closes it when it goes.
#pragma once

#include <unistd.h>

namespace velqport {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            // Release empties other before Reset closes the descriptor held here, so the moved
            // number never has two owners.
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    // The caller must close the result; the -1 left behind makes the destructor do nothing.
    int Release() {
        const int released = fd;
        fd = -1;
        return released;
    }
    // The replacement must not be the descriptor already held, which would be closed and then
    // kept.
    void Reset(int replacement = -1) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = replacement;
    }

  private:
    int fd = -1;
};

}  // namespace velqport
