// Virtual printers played inside the test's own process: device directories under a root,
// each with its id file and its three listening sockets, and one thread that takes every
// connection made to them and closes it at once, counting them per device and socket. They
// are counted and opened as attached printers; they answer no frame.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeVirtualPrinters {
  public:
    // count printers named prefix000, prefix001, ... under root.
    FakeVirtualPrinters(const std::filesystem::path& root, int count,
                        const std::string& prefix = "fake-");
    ~FakeVirtualPrinters();
    FakeVirtualPrinters(const FakeVirtualPrinters&) = delete;
    FakeVirtualPrinters& operator=(const FakeVirtualPrinters&) = delete;

    // Whether every printer is in place and listening.
    bool Ready() const { return ready; }
    // The connections made so far to that socket ("control", "PIPE00", "PIPE01") of printer
    // index, every one made before the call included.
    int Connections(int index, const std::string& socket);

  private:
    struct Listener {
        int fd = -1;
        int connections = 0;
    };

    // Takes the connections waiting on every socket; with the lock held.
    void TakeWaitingConnections();
    void Serve();

    std::vector<Listener> listeners;
    std::mutex lock;
    int wake[2] = {-1, -1};
    bool ready = false;
    std::thread server;
};
