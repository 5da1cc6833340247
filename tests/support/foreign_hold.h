// The lock that a process's hold on a virtual device takes, taken by the test as another
// process driving the printer would: the device library then finds the printer held.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

class ForeignHold {
  public:
    explicit ForeignHold(const std::filesystem::path& device)
        : fd(open(device.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~ForeignHold() {
        if (fd >= 0) {
            close(fd);
        }
    }
    ForeignHold(const ForeignHold&) = delete;
    ForeignHold& operator=(const ForeignHold&) = delete;
    bool Take() { return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0; }

  private:
    int fd;
};
