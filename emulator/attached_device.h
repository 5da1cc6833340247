// A virtual device on disk: the device root, and one device directory in it with its id
// file and its three listening sockets. Attaching builds the directory under a hidden name
// and renames it into place, so the device library never sees half a device; detaching
// undoes everything that attaching created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/file_descriptor.h"
#include "velqport/virtual/socket_handle.h"

namespace emulator {

class DeviceRoot {
  public:
    // Opens the root, creating it with mode 0700 when it is missing. Refuses a root that the
    // device library would not trust (another user's, or writable by group or others).
    static std::unique_ptr<DeviceRoot> Open(const std::string& path, std::string& error);
    // Removes the root again if this created it and it is empty.
    ~DeviceRoot();
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

    int Fd() const { return directory.Get(); }
    const std::string& Path() const { return path; }

  private:
    DeviceRoot(std::string path, FileDescriptor directory, bool created);

    std::string path;
    FileDescriptor directory;
    bool created;
};

// The device's three sockets, named as the device library names them.
using velqport::Channel;
constexpr std::size_t kChannelCount = 3;
constexpr Channel kChannels[kChannelCount] = {Channel::Control, Channel::ToPrinter,
                                              Channel::FromPrinter};
// Where a channel's listener or connection stands in an array of kChannelCount.
constexpr std::size_t IndexOf(Channel channel) {
    return static_cast<std::size_t>(channel);
}
static_assert(IndexOf(kChannels[0]) == 0 && IndexOf(kChannels[1]) == 1 &&
              IndexOf(kChannels[2]) == 2);
// The file that holds the device's identifiers.
constexpr const char* kIdFileName = "id";

class AttachedDevice {
  public:
    static std::unique_ptr<AttachedDevice> Attach(const DeviceRoot& root, const std::string& name,
                                                  std::uint16_t vendor, std::uint16_t product,
                                                  std::string& error);
    ~AttachedDevice();
    AttachedDevice(const AttachedDevice&) = delete;
    AttachedDevice& operator=(const AttachedDevice&) = delete;

    int Listener(Channel channel) const { return listeners[IndexOf(channel)].Get(); }
    const std::string& Name() const { return name; }
    std::string Path() const;
    // Whether the device directory still stands under its name. Once somebody has removed
    // it the printer counts as detached, and whatever may later take that name is left alone.
    bool StillInPlace();

  private:
    AttachedDevice(const DeviceRoot& root, std::string name);
    bool Build(std::uint16_t vendor, std::uint16_t product, std::string& error);

    const DeviceRoot& root;
    std::string name;
    // The name the directory has now: hidden while it is being built or taken down.
    std::string currentName;
    FileDescriptor directory;
    FileDescriptor listeners[kChannelCount];
    bool socketMade[kChannelCount] = {};
    bool idMade = false;
};

}  // namespace emulator
