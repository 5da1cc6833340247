// A process's hold on one virtual device. The first hold on a device takes an exclusive,
// non-blocking lock on its directory (creating nothing in it) and the last one released lets
// it go, so that two processes never drive one printer at once while the handles of one
// process share the device freely.
#pragma once

#include <sys/types.h>

#include <utility>

namespace velqport {

class DeviceHold {
  public:
    DeviceHold() = default;
    ~DeviceHold() { Release(); }
    DeviceHold(DeviceHold&& other) noexcept : key(std::exchange(other.key, {})) {}
    DeviceHold& operator=(DeviceHold&& other) noexcept {
        if (this != &other) {
            Release();
            key = std::exchange(other.key, {});
        }
        return *this;
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    // A hold on the device whose directory is open as deviceDirectory; one that holds
    // nothing when another process has the device.
    static DeviceHold Take(int deviceDirectory);

    bool Held() const { return key.held; }

    struct Key {
        dev_t device = 0;
        ino_t inode = 0;
        bool held = false;
    };

  private:
    void Release();

    Key key;
};

}  // namespace velqport
