/*
 * Makes one directory per printer, binds three Unix sockets in each, and runs a thread that
 * accepts and closes whatever connects. The constructor fills listeners before it starts that
 * thread, and the vector keeps its size from then on, so the thread's poll set and the index
 * arithmetic in Connections stay in step with it. The counts change only under the lock, whether
 * the thread or a caller of Connections takes the waiting connections. The destructor ends the
 * thread through the wake pipe before it closes any descriptor.
 */
#include "tests/support/fake_virtual_printers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "printer_ids.h"

namespace {

constexpr std::array<const char*, 3> kSockets = {"control", "PIPE00", "PIPE01"};
// Enough for every connection a burst of opens makes before the thread takes them.
constexpr int kBacklog = 128;

// Returns a listening socket bound at path, or -1. A path as long as sun_path is refused too,
// because strcpy also writes the closing zero.
int Listen(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::strcpy(address.sun_path, path.c_str());
    // Non-blocking, so that accept4 reports an empty queue instead of waiting there with the lock
    // held.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, kBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FakeVirtualPrinters::FakeVirtualPrinters(const std::filesystem::path& root, int count,
                                         const std::string& prefix) {
    if (pipe2(wake, O_CLOEXEC) != 0) {
        return;
    }
    char vendorAndProduct[16];
    std::snprintf(vendorAndProduct, sizeof(vendorAndProduct), "%04x:%04x\n",
                  static_cast<unsigned>(LUT_PRINTER_VENDOR_ID),
                  static_cast<unsigned>(LUT_PRINTER_PRODUCT_ID));
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%03d", i);
        const std::filesystem::path device = root / (prefix + number);
        std::error_code error;
        std::filesystem::create_directory(device, error);
        std::filesystem::permissions(device, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        std::ofstream(device / "id") << vendorAndProduct;
        for (const char* name : kSockets) {
            // A failed socket still takes its place, so the position can be computed: PIPE01 of
            // printer 2 is entry 2 * 3 + 2 = 8.
            listeners.push_back({Listen(device / name), 0});
            complete = complete && listeners.back().fd >= 0;
        }
    }
    ready = complete;
    server = std::thread([this] { Serve(); });
}

FakeVirtualPrinters::~FakeVirtualPrinters() {
    if (wake[1] >= 0) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = write(wake[1], &stop, 1);
    }
    if (server.joinable()) {
        server.join();
    }
    for (const Listener& listener : listeners) {
        if (listener.fd >= 0) {
            close(listener.fd);
        }
    }
    for (const int fd : wake) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

int FakeVirtualPrinters::Connections(int index, const std::string& socket) {
    const std::lock_guard<std::mutex> guard(lock);
    // The thread may not have woken yet for a connection just made, so the queues are emptied here
    // before the count is read.
    TakeWaitingConnections();
    for (std::size_t s = 0; s < kSockets.size(); ++s) {
        if (socket == kSockets[s]) {
            return listeners[static_cast<std::size_t>(index) * kSockets.size() + s].connections;
        }
    }
    return -1;
}

void FakeVirtualPrinters::TakeWaitingConnections() {
    for (Listener& listener : listeners) {
        if (listener.fd < 0) {
            continue;
        }
        for (;;) {
            const int connection = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                break;
            }
            close(connection);
            ++listener.connections;
        }
    }
}

void FakeVirtualPrinters::Serve() {
    std::vector<pollfd> watched;
    // The wake pipe is entry 0. A listener that failed is entered with fd -1, which poll ignores.
    watched.push_back({wake[0], POLLIN, 0});
    for (const Listener& listener : listeners) {
        watched.push_back({listener.fd, POLLIN, 0});
    }
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            return;
        }
        const std::lock_guard<std::mutex> guard(lock);
        TakeWaitingConnections();
    }
}
